// Finding, describing, matching, starting and unloading the plug-ins of a package.
#include "host_fixture.h"

namespace ky::test {
namespace {

using Loading = HostFixture;

// Renders each entry as its Name, "#" and its number, in list order, so a single comparison checks
// which plug-ins stayed, their order and their numbers. The second plug-in of a package reads, for
// example, "scripted_b#2".
std::vector<std::string> Names(TPluginList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.Count(); ++i)
    out.push_back(list.Item(i)->Name() + "#" + std::to_string(list.Item(i)->ID));
  return out;
}

// Having nothing to load is a success: the call returns true, adds no entry and shows no box.
// False is kept for an element that could not be served.
TEST_F(Loading, PackageWithoutPluginsLoadsNothing) {
  Project(Package("main", ""));
  EXPECT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  EXPECT_EQ(host().Plugins().Count(), 0u);
  EXPECT_TRUE(boxes.empty());
}

// Numbers start at 1 and follow the order of the elements. Each plug-in gets EV_LOAD and then
// EV_LANGUAGECHANGED before the next one is loaded, so the expected log runs a, a, b, b and not
// both loads first.
TEST_F(Loading, StartsEachPluginWithItsNumberLoadAndLanguage) {
  AddElementLibrary("main", 0, "scripted_a");
  AddElementLibrary("main", 1, "scripted_b");
  Project(Package("main", Plugin("scripted_a", "") + Plugin("scripted_b", "")),
          "<variables><var name=\"LangID\" value=\"DEU\"/></variables>");
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  EXPECT_EQ(Names(host().Plugins()), (std::vector<std::string>{"scripted_a#1", "scripted_b#2"}));
  EXPECT_EQ(Received(), (std::vector<std::string>{"scripted_a:EV_LOAD", "scripted_a:EV_LANGUAGECHANGED",
                                                  "scripted_b:EV_LOAD", "scripted_b:EV_LANGUAGECHANGED"}));
  // The language travels as a single string parameter holding the project's LangID variable; the
  // log writes a string as s:"..." and a number as i:..., all inside brackets.
  EXPECT_EQ(LinesOf("EV_LANGUAGECHANGED")[0].params, "[s:\"DEU\"]");
  TPlugin* a = host().Plugins().FindPluginByID(1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->FileName, ElementFolder("main", 0) + "scripted_a.dll");
  EXPECT_EQ(a->Package, PackageByID("main"));
  EXPECT_NE(a->CustomConfig, nullptr);
  // Two plug-ins hold the numbers 1 and 2, so 3 is the first free one. 0 finds nothing either,
  // because it stands for the engine as a sender and no plug-in ever gets it here.
  EXPECT_EQ(host().Plugins().FindPluginByID(3), nullptr);
  EXPECT_EQ(host().Plugins().FindPluginByID(0), nullptr);
}

// The common controls (the platform's PrepareWindows) are made ready once, after the first
// plug-in that stays has answered EV_LOAD and before it gets anything else; a plug-in that
// refuses to load does not make them ready.
TEST_F(Loading, WindowsArePreparedOnceBeforeTheFirstEventAfterALoad) {
  AddElementLibrary("main", 0, "scripted_a");
  AddElementLibrary("main", 1, "scripted_b");
  AddElementLibrary("main", 2, "scripted_c");
  Project(Package("main", Plugin("scripted_a", "<on event=\"EV_LOAD\" answer=\"1\"/>") + Plugin("scripted_b", "") +
                              Plugin("scripted_c", "")));
  std::vector<std::vector<std::string>> prepared;  // what had been received at each call
  // Each call stores a copy of the log as it stood at that moment. The outer vector thus counts
  // the calls, and the inner one shows which messages came before each call.
  host().Platform().PrepareWindows = [this, &prepared] { prepared.push_back(Received()); };
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  host().SendEvent(EV_START, 0, 0, false, true);
  EXPECT_EQ(prepared, (std::vector<std::vector<std::string>>{{"scripted_a:EV_LOAD", "scripted_b:EV_LOAD"}}));
  // The seven lines are one EV_LOAD for a, which refuses, then EV_LOAD and EV_LANGUAGECHANGED for
  // b and for c, which makes five, and then EV_START for b and c.
  EXPECT_EQ(Received().size(), 7u) << "a refused, b and c loaded with their languages, EV_START to both";
}

// Unloading runs against the load order, so a plug-in loaded later is gone before those it was
// loaded after. Each one still has its own number while it handles EV_UNLOAD: b is logged as 2 and
// then a as 1.
TEST_F(Loading, UnloadAllFromTheLast) {
  AddElementLibrary("main", 0, "scripted_a");
  AddElementLibrary("main", 1, "scripted_b");
  Project(Package("main", Plugin("scripted_a", "") + Plugin("scripted_b", "")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  host().Plugins().UnloadAll();
  EXPECT_EQ(host().Plugins().Count(), 0u);
  std::vector<std::string> unloads;
  for (const LogLine& l : LinesOf("EV_UNLOAD")) unloads.push_back(l.plugin + "#" + std::to_string(l.id));
  EXPECT_EQ(unloads, (std::vector<std::string>{"scripted_b#2", "scripted_a#1"}));
}

TEST_F(Loading, FirstLibraryOfAFolderNamingNoElementIsPassedOver) {
  // Both libraries sit in the element's folder; the first (in the order the folder is
  // listed) reports a Name no element has.
  AddLibrary(ElementFolder("main", 0) + "aaa_stranger.dll", "name=stranger\r\n");
  AddLibrary(ElementFolder("main", 0) + "scripted_a.dll");
  Project(Package("main", Plugin("scripted_a", "")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  // The number 1 shows that the library passed over did not use one up, and the true result above
  // shows that a later library in the same folder can still serve the element.
  EXPECT_EQ(Names(host().Plugins()), (std::vector<std::string>{"scripted_a#1"}));
  EXPECT_EQ(host().Plugins().Item(0)->FileName, ElementFolder("main", 0) + "scripted_a.dll");
}

// One row for the version check: the text that sets the engine version the library asks for, and
// whether the package is then expected to load.
struct VersionCase {
  const char* pluginfo;
  bool accepted;
};

class RequiredEngineVersion : public HostFixture, public ::testing::WithParamInterface<VersionCase> {};

// A library asking for too new an engine is turned down before it gets any message. Unlike a
// plug-in that refuses EV_LOAD, it leaves its element unserved, so loading the package returns
// false and an error box names the element.
TEST_P(RequiredEngineVersion, AtMostTheEnginesVersion) {
  AddElementLibrary("main", 0, "scripted_a", GetParam().pluginfo);
  Project(Package("main", Plugin("scripted_a", "")));
  EXPECT_EQ(host().Plugins().LoadPackagePlugins(*PackageByID("main")), GetParam().accepted);
  EXPECT_EQ(host().Plugins().Count(), GetParam().accepted ? 1u : 0u);
  if (!GetParam().accepted) {
    EXPECT_EQ(boxes, (std::vector<std::string>{"Error|Cannot load \"scripted_a\" plug-in.|0"}));
    EXPECT_TRUE(ReadLog().empty()) << "a refused plug-in receives nothing";
  }
}

// The first two rows fix the limit: 0x00040000 is still accepted and 0x00040001, one higher, is
// not. The last row has the top bit set, which reads as -2147483648 in a signed 32-bit number and
// so lies below the limit; an unsigned comparison would refuse it.
INSTANTIATE_TEST_SUITE_P(Host, RequiredEngineVersion,
                         ::testing::Values(VersionCase{"engine=0x00040001\r\n", false},
                                           VersionCase{"engine=0x00040000\r\n", true},
                                           VersionCase{"engine=0x00010000\r\n", true},
                                           VersionCase{"engine=0x80000000\r\n", true}));  // negative taken as signed

// A nonzero answer to EV_LOAD is a refusal. The plug-in leaves the list at once, gets neither
// EV_LANGUAGECHANGED nor EV_UNLOAD, and loading goes on with the next element.
TEST_F(Loading, RefusingLoadUnloadsWithoutUnloadAndFreesTheNumber) {
  AddElementLibrary("main", 0, "scripted_a");
  AddElementLibrary("main", 1, "scripted_b");
  Project(Package("main", Plugin("scripted_a", "<on event=\"EV_LOAD\" answer=\"1\"/>") + Plugin("scripted_b", "")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main"))) << "a refusal counts as served";
  EXPECT_EQ(Names(host().Plugins()), (std::vector<std::string>{"scripted_b#1"}));
  // Unloading comes before the log is compared, so that a refused plug-in still held somewhere in
  // the list would show up with an EV_UNLOAD line of its own.
  host().Plugins().UnloadAll();
  EXPECT_EQ(Received(), (std::vector<std::string>{"scripted_a:EV_LOAD", "scripted_b:EV_LOAD",
                                                  "scripted_b:EV_LANGUAGECHANGED", "scripted_b:EV_UNLOAD"}));
  EXPECT_EQ(ReadLog()[0].id, 1);
  EXPECT_EQ(ReadLog()[1].id, 1) << "the next plug-in got the refused one's number";
}

// A function registered by a plug-in that then refused to load has no owner any more: it is
// never delivered to a later plug-in, which gets a refused one's number and, most likely, the
// place in memory of one of them.
TEST_F(Loading, FunctionsOfARefusedPluginAreNeverDeliveredToTheNextOne) {
  // Several plug-ins refuse in a row, not just one, to make it more likely that scripted_b is
  // later placed where one of them had been in memory.
  const std::vector<std::string> refusing = {"scripted_a", "scripted_c", "scripted_d", "scripted_e"};
  std::string elements, calls;
  for (size_t i = 0; i < refusing.size(); ++i) {
    const std::string function = "Orphan" + std::to_string(i);
    AddElementLibrary("main", static_cast<int>(i), refusing[i]);
    // While handling EV_LOAD the plug-in first registers its function with one parameter and only
    // then answers 1, so the registration exists before its owner goes away.
    elements += Plugin(refusing[i], "<on event=\"EV_LOAD\" answer=\"1\"><send message=\"CM_REGISTERFUNCTION\">"
                                    "<str value=\"" + function + "\"/><int value=\"1\"/></send></on>");
    // Joins the calls into one expression, which ends up as Orphan0(1) & Orphan1(1) & Orphan2(1) &
    // Orphan3(1), so that a single evaluation tries every function left behind.
    calls += (calls.empty() ? "" : " & ") + function + "(1)";
  }
  AddElementLibrary("main", static_cast<int>(refusing.size()), "scripted_b");
  // scripted_b would answer any EV_CALCFUNCTION with "stolen", so a call delivered to the wrong
  // plug-in would be visible in the result as well as in the log.
  elements += Plugin("scripted_b", "<on event=\"EV_CALCFUNCTION\" answer=\"1\"><result str=\"stolen\"/></on>"
                                   "<on event=\"MY_EVENT\"><send message=\"CM_CALCEXPRESSION\"><str value=\"" + calls +
                                   "\"/><int value=\"0\"/></send></on>");
  Project(Package("main", elements));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  ASSERT_EQ(Names(host().Plugins()), (std::vector<std::string>{"scripted_b#1"}));
  // The names must still be known to the evaluator. If they were not, the expression would fail on
  // an unknown function and the checks below would prove nothing about delivery.
  for (size_t i = 0; i < refusing.size(); ++i)
    ASSERT_NE(evaluator.FindFunction("Orphan" + std::to_string(i), 1), nullptr) << "registered before the refusal";
  host().SendEvent(host().Names().Register("MY_EVENT"), 0, 0, false, true);
  EXPECT_TRUE(LinesOf("EV_CALCFUNCTION").empty());
  std::vector<LogLine> event = LinesOf("MY_EVENT");
  ASSERT_EQ(event.size(), 1u);
  EXPECT_EQ(event[0].sent, "CM_CALCEXPRESSION(s:\"" + calls + "\", i:0)=0[s:\"\"]") << "no value, not b's";
  // The streamed text is evaluated only when the check fails, that is when reports holds at least
  // one entry, so reports[0] is not read from an empty vector.
  EXPECT_TRUE(reports.empty()) << reports[0];
}

// An exception during EV_LOAD ends like a nonzero answer: the plug-in is dropped and the package
// still counts as loaded. The difference is the one warning box shown first.
TEST_F(Loading, ExceptionInLoadCountsAsRefusalAfterTheWarning) {
  AddElementLibrary("main", 0, "scripted_a");
  Project(Package("main", Plugin("scripted_a", "<on event=\"EV_LOAD\"><raise/></on>")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  EXPECT_EQ(host().Plugins().Count(), 0u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Warning!|Scripted test plug-in scripted_a plugin raised exception on event EV_LOAD|0");
}

// With Wanted set to 0 the condition becomes 0 = 1. The element is then skipped without a message
// or a number, so scripted_b gets number 1, and the package still loads successfully.
TEST_F(Loading, FalseConditionCountsAsServedWithoutLoading) {
  AddElementLibrary("main", 0, "scripted_a");
  AddElementLibrary("main", 1, "scripted_b");
  Project(Package("main", Plugin("scripted_a", "", " condition=\"%Wanted% = 1\"") + Plugin("scripted_b", "")),
          "<variables><var name=\"Wanted\" value=\"0\"/></variables>");
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  EXPECT_EQ(Names(host().Plugins()), (std::vector<std::string>{"scripted_b#1"}));
  EXPECT_EQ(Received(), (std::vector<std::string>{"scripted_b:EV_LOAD", "scripted_b:EV_LANGUAGECHANGED"}));
}

TEST_F(Loading, DebugDllIsLoadedAsWrittenAndTheFolderIgnored) {
  AddLibrary(dir + "elsewhere" + kSep + "scripted_a.dll");
  // The element's own folder holds a library that would be refused; it is never looked at.
  AddElementLibrary("main", 0, "scripted_a", "engine=0x00040001\r\n");
  // The path is placed inside an XML attribute, so characters such as & have to be escaped for the
  // project to parse.
  Project(Package("main", Plugin("scripted_a", "", " debugdll=\"" + XmlEscape(dir + "elsewhere" + kSep + "scripted_a.dll") + "\"")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  ASSERT_EQ(host().Plugins().Count(), 1u);
  EXPECT_EQ(host().Plugins().Item(0)->FileName, dir + "elsewhere" + kSep + "scripted_a.dll");
}

TEST_F(Loading, ElementNoLibraryServesStopsLoading) {
  AddElementLibrary("main", 0, "scripted_a");
  AddElementLibrary("main", 2, "scripted_c");
  // Element 1 has no library at all; element 2 is never reached.
  Project(Package("main", Plugin("scripted_a", "") + Plugin("scripted_b", "") + Plugin("scripted_c", "")));
  // Failure does not undo what was done before it: scripted_a stays loaded under number 1, while
  // scripted_c is not loaded although its library is there.
  EXPECT_FALSE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  EXPECT_EQ(Names(host().Plugins()), (std::vector<std::string>{"scripted_a#1"}));
  EXPECT_EQ(boxes, (std::vector<std::string>{"Error|Cannot load \"scripted_b\" plug-in.|0"}));
}

// A second call appends to the same list and goes on counting, so numbers are unique across
// packages and not only within one. Numbers that belong to no plug-in, such as 0 and 99, fall back
// to the main package.
TEST_F(Loading, LaterPackagesJoinBehindAndPackageOfFindsTheirPackage) {
  AddElementLibrary("main", 0, "scripted_a");
  AddElementLibrary("second", 0, "scripted_b");
  Project(Package("main", Plugin("scripted_a", "")) + Package("second", Plugin("scripted_b", "")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("second")));
  EXPECT_EQ(Names(host().Plugins()), (std::vector<std::string>{"scripted_a#1", "scripted_b#2"}));
  TPluginList& list = host().Plugins();
  EXPECT_EQ(list.PackageOf(1), PackageByID("main"));
  EXPECT_EQ(list.PackageOf(2), PackageByID("second"));
  EXPECT_EQ(list.PackageOf(0), PackageByID("main")) << "the engine";
  EXPECT_EQ(list.PackageOf(99), PackageByID("main")) << "an unknown number";
  // A plug-in of the second package is not matched with the first package's elements.
  EXPECT_FALSE(list.LoadPlugin(*PackageByID("main"), ElementFolder("second", 0) + "scripted_b.dll"));
  // The failed match left the list as it was, with no third entry and no number taken.
  EXPECT_EQ(list.Count(), 2u);
}

TEST_F(Loading, LibraryThatIsNoPluginIsSkipped) {
  // The element has a matching library, but the package is never loaded here. LoadPlugin gets
  // other files directly, and a file that cannot be used as a plug-in gives false and adds nothing
  // to the list.
  AddLibrary(ElementFolder("main", 0) + "scripted_a.dll");
  Project(Package("main", Plugin("scripted_a", "")));
  EXPECT_FALSE(host().Plugins().LoadPlugin(*PackageByID("main"), dir + "missing.dll"));
#ifdef _WIN32
  // A system library without the two exports.
  EXPECT_FALSE(host().Plugins().LoadPlugin(*PackageByID("main"), "version.dll"));
#endif
  EXPECT_EQ(host().Plugins().Count(), 0u);
}

}  // namespace
}  // namespace ky::test
