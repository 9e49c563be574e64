// The engine's events with their blocks and flags, the database hooks, the progress rule,
// the package question, function announcements, item blocks and real event scripts.
#include "host_fixture.h"

#include "plugins/buildblock.h"
#include "plugins/events.h"

namespace ky::test {
namespace {

using Events = HostFixture;

// The values of a block as the scripted plug-in logs them (without text escapes).
std::string Format(TkyMessageParamsBlocks& b, int32_t block) {
  std::string out = "[";
  for (int32_t i = 0; i < b.GetCount(block); ++i) {
    if (i) out += ", ";
    // Types 1 and 2 get the prefixes i and b; any other type is shown as quoted text. GetStr is
    // used for every type, so a number appears in decimal: 0x5A2B6C00 reads i:1512795136.
    // Backslashes stay single here, while the plug-in's log doubles them, so expectations for the
    // two can't be swapped.
    int32_t type = b.GetValueType(block, i);
    std::string text = b.GetStr(block, i);
    out += type == 1 ? "i:" + text : type == 2 ? "b:" + text : "s:\"" + text + "\"";
  }
  // A block without values gives "[]".
  return out + "]";
}

// The amounts are 64-bit because the last case exceeds 32 bits; cut to 32 bits, both of its values
// would be 0.
struct PercentCase {
  uint64_t done, total;
  int32_t percent;
};

TEST(ProgressEvents, PercentageRoundsHalvesToEven) {
  // A total of 0 gives 0 percent instead of a division by zero, whatever was done. The cases of
  // 200 are exact halves: 0.5 gives 0, 1.5 gives 2, 2.5 gives 2 and 3.5 gives 4, where plain
  // rounding up would give 1 and 3 for the first and third. Thirds round to the nearest number as
  // usual.
  const PercentCase cases[] = {{0, 0, 0},     {5, 0, 0},     {1, 2, 50},    {1, 200, 0},  {3, 200, 2},
                               {5, 200, 2},   {7, 200, 4},   {1, 3, 33},    {2, 3, 67},   {100, 100, 100},
                               {uint64_t(3) << 40, uint64_t(4) << 40, 75}};
  for (const PercentCase& c : cases)
    EXPECT_EQ(TProgressEvents::Percentage(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

TEST_F(Events, ProgressIsSentOnlyWhenSomethingChanged) {
  AddElementLibrary("main", 0, "scripted_a");
  Project(Package("main", Plugin("scripted_a", "")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  // One object serves all the reports because it compares each with what went before; a new object
  // per call would send every time. The order of the calls below therefore matters.
  TProgressEvents progress{host()};
  // The very first report is sent even at 0 percent. Report returns whether it sent the event, so
  // the four true results here must match the four logged lines below.
  EXPECT_TRUE(progress.Report("Copying", "a.txt", 0, 100));
  EXPECT_FALSE(progress.Report("Copying", "a.txt", 0, 100));
  EXPECT_FALSE(progress.Report("Copying", "a.txt", 1, 300)) << "still 0 percent";
  EXPECT_TRUE(progress.Report("Copying", "a.txt", 1, 100));
  EXPECT_TRUE(progress.Report("Copying", "b.txt", 1, 100));
  EXPECT_TRUE(progress.Report("copying", "b.txt", 1, 100)) << "texts compare exactly";
  std::vector<std::string> params;
  for (const LogLine& l : LinesOf("EV_INSTALLPROGRESS")) params.push_back(l.params);
  EXPECT_EQ(params, (std::vector<std::string>{"[s:\"Copying\", s:\"a.txt\", i:0]", "[s:\"Copying\", s:\"a.txt\", i:1]",
                                              "[s:\"Copying\", s:\"b.txt\", i:1]", "[s:\"copying\", s:\"b.txt\", i:1]"}));
}

// The rules of scripted_a change the install type and then the feature while it handles EV_START,
// so both announcements are sent from inside another event.
TEST_F(Events, FeatureStateChangesAreAnnouncedAndMirroredInEnabled2) {
  AddElementLibrary("main", 0, "scripted_a");
  AddElementLibrary("main", 1, "scripted_b");
  Project(Package("main", Plugin("scripted_a", "<on event=\"EV_START\"><setinstalltype id=\"Own\"/>"
                                               "<setfeature id=\"Extra\" state=\"1\"/></on>") +
                              Plugin("scripted_b", "")),
          "<features><feature id=\"Extra\" name=\"Extra\"/></features>"
          "<installtypes><installtype id=\"Own\" name=\"Own\" custom=\"1\"/></installtypes>");
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  SendStart(host());
  // Only the two announcements are kept, since the log also holds the load messages and EV_START
  // itself. The expected order shows that both plug-ins hear of the install type before the
  // feature change is announced.
  std::vector<std::string> seen;
  for (const LogLine& l : ReadLog())
    if (l.name == "EV_FEATURESTATECHANGED" || l.name == "EV_INSTALLTYPECHANGED") seen.push_back(l.plugin + " " + l.params);
  // Broadcast from the engine: the plug-in that caused it hears it too.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "scripted_a [s:\"Own\"]", "scripted_b [s:\"Own\"]",
                      "scripted_a [s:\"Extra\", i:1]", "scripted_b [s:\"Extra\", i:1]"}));
  EXPECT_TRUE(db->Features->Item(0)->Enabled2);
}

// The rules go into the plug-in's customconfig. The folder is what the caller's variable must hold
// afterwards, which on a refusal is its starting value.
struct PackageCase {
  const char* rules;
  bool found;
  const char* folder;
};

class AskForPackageTest : public HostFixture, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(AskForPackageTest, OnlyTheAnswerOneGivesAFolder) {
  AddElementLibrary("main", 0, "scripted_a");
  Project(Package("main", Plugin("scripted_a", GetParam().rules)));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  // The folder goes in as the suggestion, sent as the event's second value, and comes back
  // replaced only if the answer is 1.
  std::string folder = "C:\\Setup\\";
  // Counted before the call so that a parameter or result block left behind on either path shows
  // up as a difference.
  size_t blocks = host().Blocks().BlockCount();
  EXPECT_EQ(AskForPackage(host(), "data2.kyp", folder), GetParam().found);
  EXPECT_EQ(folder, GetParam().folder);
  // A refusal has two effects: the flag that the fixture lent to the host is set, and
  // EV_ABORTINSTALL is sent once. A found package must cause neither.
  EXPECT_EQ(abortFlag, !GetParam().found);
  EXPECT_EQ(LinesOf("EV_ABORTINSTALL").size(), GetParam().found ? 0u : 1u);
  EXPECT_EQ(host().Blocks().BlockCount(), blocks);
  ASSERT_EQ(LinesOf("EV_GETPACKAGE").size(), 1u);
  EXPECT_EQ(LinesOf("EV_GETPACKAGE")[0].params, "[s:\"data2.kyp\", s:\"C:\\\\Setup\\\\\"]");
}

INSTANTIATE_TEST_SUITE_P(
    Host, AskForPackageTest,
    ::testing::Values(PackageCase{"<on event=\"EV_GETPACKAGE\" answer=\"1\"><result str=\"D:\\disk2\"/></on>", true,
                                  "D:\\disk2\\"},
                      PackageCase{"<on event=\"EV_GETPACKAGE\" answer=\"1\"><result str=\"D:\\\"/></on>", true, "D:\\"},
                      PackageCase{"<on event=\"EV_GETPACKAGE\" answer=\"2\"><result str=\"D:\\disk2\"/></on>", false,
                                  "C:\\Setup\\"},
                      PackageCase{"", false, "C:\\Setup\\"}));

TEST_F(Events, FunctionsAreAnnouncedInTableOrder) {
  AddElementLibrary("main", 0, "scripted_a");
  Project(Package("main", Plugin("scripted_a", "")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  // Added after the fixture's Builtin, so it must be announced second. Its count of -1 has to
  // reach the plug-in unchanged.
  evaluator.AddFunction("Any", -1, [](TztEvaluator&, const TztFunction&, const std::vector<std::string>&, TztContext&,
                                      std::string&) {});
  AnnounceFunctions(host());
  std::vector<std::string> params;
  for (const LogLine& l : LinesOf("EV_FUNCTIONREGISTERED")) params.push_back(l.params);
  EXPECT_EQ(params, (std::vector<std::string>{"[s:\"Builtin\", i:0]", "[s:\"Any\", i:-1]"}));
}

TEST_F(Events, StatusTextIsSentByName) {
  AddElementLibrary("main", 0, "scripted_a");
  Project(Package("main", Plugin("scripted_a", "<on event=\"CM_SHOWSTATUSTEXT\" answer=\"1\"/>")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  ShowStatusText(host(), "Rolling back");
  HideStatusText(host());
  // Loading the plug-in sends the first two messages, so they precede the status texts in the full
  // list.
  EXPECT_EQ(Received(), (std::vector<std::string>{"scripted_a:EV_LOAD", "scripted_a:EV_LANGUAGECHANGED",
                                                  "scripted_a:CM_SHOWSTATUSTEXT", "scripted_a:CM_HIDESTATUSTEXT"}));
  // The caller gives only the text; ShowStatusText adds the 750 and the empty string.
  EXPECT_EQ(LinesOf("CM_SHOWSTATUSTEXT")[0].params, "[s:\"Rolling back\", i:750, s:\"\"]");
}

TEST(ItemBlocks, HoldTheirValuesInOrder) {
  TkyMessageParamsBlocks store;
  struct Case {
    int32_t block;
    const char* values;
  };
  // All blocks are created in one store before the first is checked, so they also must not disturb
  // each other. The first value tells the kind of item, 0 to 6. Install blocks end with the
  // action, while uninstall blocks put "Core" after it. The fractional 45000.25 travels as text,
  // not as an integer.
  const Case cases[] = {
      {FileItemBlock(store, "C:\\App\\a.dll", 1024, 0x5A2B6C00, 32, kItemAdd), "[i:0, s:\"C:\\App\\a.dll\", i:1024, i:1512795136, i:32, i:0]"},
      {RegistryItemBlock(store, "HKLM\\Software\\Demo", "Path", "C:\\App", 0, kItemRemove),
       "[i:1, s:\"HKLM\\Software\\Demo\", s:\"Path\", s:\"C:\\App\", i:0, i:1]"},
      {IniItemBlock(store, "app.ini", "Main", "Key", "Value", kItemAdd), "[i:2, s:\"app.ini\", s:\"Main\", s:\"Key\", s:\"Value\", i:0]"},
      {ShortcutItemBlock(store, "Demo.lnk", "demo.exe", "/x", "C:\\App", 1, "demo.ico", 2, 0x0641, "Runs it", kItemAdd),
       "[i:3, s:\"Demo.lnk\", s:\"demo.exe\", s:\"/x\", s:\"C:\\App\", i:1, s:\"demo.ico\", i:2, i:1601, s:\"Runs it\", i:0]"},
      {ComServerItemBlock(store, "C:\\App\\srv.dll"), "[i:4, s:\"C:\\App\\srv.dll\", i:0]"},
      {FontItemBlock(store, "C:\\Fonts\\f.ttf"), "[i:5, s:\"C:\\Fonts\\f.ttf\", i:0]"},
      {RunAppItemBlock(store, "setup2.exe", "/q", "C:\\", 3, "Wait", kRunBeforeDialogs),
       "[i:6, s:\"setup2.exe\", s:\"/q\", s:\"C:\\\", i:3, s:\"Wait\", i:4]"},
      {UninstallFileItemBlock(store, "a.dll", 1024, 45000.25, 32, "Core"), "[i:0, s:\"a.dll\", i:1024, s:\"45000.25\", i:32, i:1, s:\"Core\"]"},
      {UninstallRegistryItemBlock(store, "HKLM\\S", "V", "x", 7, "Core"), "[i:1, s:\"HKLM\\S\", s:\"V\", s:\"x\", i:3, i:1, s:\"Core\"]"},
      {UninstallRegistryItemBlock(store, "HKLM\\S", "V", "x", 11, "Core"), "[i:1, s:\"HKLM\\S\", s:\"V\", s:\"x\", i:11, i:1, s:\"Core\"]"},
      {UninstallIniItemBlock(store, "app.ini", "Main", "Key", "old", "Core"),
       "[i:2, s:\"app.ini\", s:\"Main\", s:\"Key\", s:\"old\", i:1, s:\"Core\"]"},
      {UninstallComServerItemBlock(store, "srv.dll", "Core"), "[i:4, s:\"srv.dll\", i:1, s:\"Core\"]"},
      {UninstallFontItemBlock(store, "f.ttf", "Core"), "[i:5, s:\"f.ttf\", i:1, s:\"Core\"]"},
      {UninstallRunAppItemBlock(store, "un.exe", "", "C:\\", 0, "", "Core"),
       "[i:6, s:\"un.exe\", s:\"\", s:\"C:\\\", i:0, s:\"\", i:2, s:\"Core\"]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(store, c.block), c.values);
    // These blocks are never sent, so no send destroys them and the test has to.
    store.DestroyBlock(c.block);
  }
  // Value types are renumbered for the plug-ins, not passed through: 1 becomes 0, 4 becomes 1 and
  // 3 becomes 2. In the uninstall registry rows above, 7 likewise becomes 3, but 11 stays 11.
  EXPECT_EQ(ParamTypeOfValueType(1), 0);
  EXPECT_EQ(ParamTypeOfValueType(4), 1);
  EXPECT_EQ(ParamTypeOfValueType(3), 2);
}

TEST_F(Events, EventScriptsOfTheProjectTakePartInTheSendersPackage) {
  AddElementLibrary("main", 0, "scripted_a");
  AddElementLibrary("second", 0, "scripted_b");
  Project(Package("main", Plugin("scripted_a", "")) +
              Package("second", Plugin("scripted_b", ""), "<variables><var name=\"Where\" value=\"22\"/></variables>"),
          "<variables><var name=\"Where\" value=\"11\"/><var name=\"Stop\" value=\"0\"/></variables>"
          "<events><event eventid=\"MY_EVENT\" whenhandle=\"before_plugins\"><return expression=\"%Stop%\"/></event>"
          "<event eventid=\"my_event\"><return expression=\"%Where%\"/></event></events>");
  host().Services().RunEvents = DefaultHostServices().RunEvents;
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("second")));
  int32_t message = host().Names().Register("MY_EVENT");
  // The before-script returns Stop, which is 0 and so counts as no answer. Both plug-ins are then
  // called, and the after-script returns Where from main, 11. Its event id is written in lower
  // case and still matches.
  EXPECT_EQ(host().Send(0, message, 0, 0, false, false), 11) << "after-script in the main package";
  EXPECT_EQ(host().Send(2, message, 0, 0, false, false), 22) << "after-script in the sender's package";
  // The first send reached both plug-ins; the second came from plug-in 2, which doesn't get its
  // own message back, so 2 + 1 = 3.
  EXPECT_EQ(LinesOf("MY_EVENT").size(), 3u);
  // A nonzero Stop turns the before-script into an answer, which ends the send at 5 before the
  // after-script could return 11.
  SetVariable(db.get(), "Stop", "5");
  EXPECT_EQ(host().Send(0, message, 0, 0, false, false), 5);
  EXPECT_EQ(LinesOf("MY_EVENT").size(), 3u) << "the before-script answered: no plug-in was called";
}

}  // namespace
}  // namespace ky::test
