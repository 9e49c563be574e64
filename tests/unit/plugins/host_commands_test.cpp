// Commands sent by the scripted plug-ins, round trip: what they append and answer, in the
// sending plug-in's package, and what they change in the model.
#include "host_fixture.h"

#include "plugins/buildblock.h"

namespace ky::test {
namespace {

// scripted_a belongs to the main package, scripted_b to the package "second".
const char kMainVariables[] =
    "<variables><var name=\"Where\" value=\"main database\"/><var name=\"Product\" value=\"Demo\"/></variables>";
// Docs is a required child of Main, while Hidden and Never have conditions that are false. Typical
// refers to Main twice on purpose, so that a size counted per reference differs from one counted
// per feature. The two component sizes add up to 123, which is the setup size once there are no
// features.
const char kFeatures[] =
    "<features>"
    "<feature id=\"Main\" name=\"Main %Product%\" description=\"Core files\">"
    "<features><feature id=\"Docs\" name=\"Docs\" required=\"1\"/>"
    "<feature id=\"Hidden\" name=\"Hidden\" condition=\"1 = 2\"/></features></feature>"
    "<feature id=\"Extra\" name=\"Extra\"/>"
    "</features>"
    "<installtypes>"
    "<installtype id=\"Typical\" name=\"Typical %Product%\"><features><feature id=\"Main\"/><feature id=\"Docs\"/>"
    "<feature id=\"Main\"/></features></installtype>"
    "<installtype id=\"Never\" name=\"Never\" condition=\"1 = 2\"/>"
    "<installtype id=\"Own\" name=\"Own\" description=\"Pick\" custom=\"1\"/>"
    "</installtypes>"
    "<components><component id=\"C1\" size=\"100\"/><component id=\"C2\" size=\"23\"/></components>";
// Given to scripted_b alone, so scripted_a shows what a plug-in without configuration gets. Page2
// has no parameters but must still be listed as a group.
const char kConfig[] =
    "<config><paramgroup name=\"Page1\"><param name=\"Caption\" value=\"Welcome to %Product%\"/>"
    "<param name=\"Width\" value=\"400\"/></paramgroup><paramgroup name=\"Page2\"/></config>";

// One script and the exact log text it must produce. Each command is logged with its parameters,
// the answer after "=", and, where shown, the appended values in brackets; s, i and b mark
// strings, integers and booleans.
struct CommandCase {
  const char* label;
  const char* plugin;   // "a" or "b"
  const char* actions;  // inside <on event="MY_EVENT">
  const char* sent;     // what the plug-in logs for its commands
};

// A walk starts with an empty id and follows the last value of each reply until that is empty, so
// hidden items must be missing from the chain as well as refused by name. Docs is required, so
// clearing it gives -1. Typical has the size 10 + 20 + 10 = 40, with Main counted twice.
// Registering MyFunc with two arguments gives 1, the same again in other case 0, with three
// arguments 2, and with the count -1 gives 0.
const CommandCase kCommandCases[] = {
    {"variables of the sender's package", "b",
     "<getvar name=\"Where\"/><getvar name=\"Product\"/><parse text=\"%Where%/%Product%\"/>",
     "CM_GETVARIABLE(s:\"Where\")=0[s:\"second package\"]; CM_GETVARIABLE(s:\"Product\")=0[s:\"Demo\"]; "
     "CM_PARSETEXT(s:\"%Where%/%Product%\")=0[s:\"second package/Demo\"]"},
    {"variables of the main package", "a", "<getvar name=\"Where\"/><getvar name=\"Nothing\"/>",
     "CM_GETVARIABLE(s:\"Where\")=0[s:\"main database\"]; CM_GETVARIABLE(s:\"Nothing\")=0[s:\"\"]"},
    {"feature tree walked in order", "a", "<walk command=\"CM_GETFEATURE\"/>",
     "CM_GETFEATURE(s:\"\")=0[s:\"Main\", s:\"Main Demo\", s:\"Core files\", b:0, s:\"\", s:\"Docs\"]; "
     "CM_GETFEATURE(s:\"Docs\")=0[s:\"Docs\", s:\"Docs\", s:\"\", b:1, s:\"Main\", s:\"Extra\"]; "
     "CM_GETFEATURE(s:\"Extra\")=0[s:\"Extra\", s:\"Extra\", s:\"\", b:0, s:\"\", s:\"\"]"},
    {"unknown and hidden features", "a",
     "<send message=\"CM_GETFEATURE\"><str value=\"Nope\"/></send><send message=\"CM_GETFEATURE\"><str value=\"Hidden\"/></send>"
     "<send message=\"CM_GETFEATURESTATE\"><str value=\"Nope\"/></send>",
     "CM_GETFEATURE(s:\"Nope\")=-1[]; CM_GETFEATURE(s:\"Hidden\")=-1[]; CM_GETFEATURESTATE(s:\"Nope\")=0[]"},
    {"feature states", "a",
     "<setfeature id=\"Extra\" state=\"1\"/><setfeature id=\"Docs\" state=\"0\"/><setfeature id=\"Nope\" state=\"1\"/>"
     "<send message=\"CM_GETFEATURESTATE\"><str value=\"extra\"/></send>",
     "CM_SETFEATURESTATE(s:\"Extra\", i:1)=0; CM_SETFEATURESTATE(s:\"Docs\", i:0)=-1; "
     "CM_SETFEATURESTATE(s:\"Nope\", i:1)=-1; CM_GETFEATURESTATE(s:\"extra\")=1[]"},
    {"install types walked, hidden ones passed over", "a", "<walk command=\"CM_GETINSTALLTYPE\"/>",
     "CM_GETINSTALLTYPE(s:\"\")=0[s:\"Typical\", s:\"Typical Demo\", s:\"\", b:0, s:\"Own\"]; "
     "CM_GETINSTALLTYPE(s:\"Own\")=0[s:\"Own\", s:\"Own\", s:\"Pick\", b:1, s:\"\"]"},
    {"install type set", "a", "<setinstalltype id=\"Own\"/><setinstalltype id=\"Nope\"/>",
     "CM_SETINSTALLTYPE(s:\"Own\")=0; CM_SETINSTALLTYPE(s:\"Nope\")=-1"},
    {"languages walked once each", "a",
     "<walk command=\"CM_GETLANGUAGE\"/><send message=\"CM_GETLANGUAGE\"><str value=\"XXX\"/></send>",
     "CM_GETLANGUAGE(s:\"\")=0[s:\"ENU\", s:\"English\", s:\"DEU\"]; "
     "CM_GETLANGUAGE(s:\"DEU\")=0[s:\"DEU\", s:\"Deutsch\", s:\"FRA\"]; "
     "CM_GETLANGUAGE(s:\"FRA\")=0[s:\"FRA\", s:\"French\", s:\"\"]; CM_GETLANGUAGE(s:\"XXX\")=-1[]"},
    {"plug-in configuration", "b",
     "<send message=\"CM_GETPCPARAM\"><str value=\"page1\"/><str value=\"caption\"/><str value=\"-\"/></send>"
     "<send message=\"CM_GETPCPARAM\"><str value=\"Page1\"/><str value=\"Height\"/><str value=\"%Where%\"/></send>"
     "<send message=\"CM_GETPCGROUPNAMES\"/>"
     "<send message=\"CM_GETPCPARAMNAMES\"><str value=\"Page1\"/></send>",
     "CM_GETPCPARAM(s:\"page1\", s:\"caption\", s:\"-\")=0[s:\"Welcome to Demo\"]; "
     "CM_GETPCPARAM(s:\"Page1\", s:\"Height\", s:\"%Where%\")=0[s:\"second package\"]; "
     "CM_GETPCGROUPNAMES()=0[s:\"Page1\", s:\"Page2\"]; CM_GETPCPARAMNAMES(s:\"Page1\")=0[s:\"Caption\", s:\"Width\"]"},
    {"no configuration: the default", "a",
     "<send message=\"CM_GETPCPARAM\"><str value=\"Page1\"/><str value=\"Caption\"/><str value=\"%Product%\"/></send>"
     "<send message=\"CM_GETPCGROUPNAMES\"/>",
     "CM_GETPCPARAM(s:\"Page1\", s:\"Caption\", s:\"%Product%\")=0[s:\"Demo\"]; CM_GETPCGROUPNAMES()=0[]"},
    {"expressions", "b",
     "<calc expression=\"1 + 2\"/><calc expression=\"%Where%\"/><calcbool expression=\"1 = 1\"/>"
     "<calcbool expression=\"1 = 2\"/>",
     "CM_CALCEXPRESSION(s:\"1 + 2\", i:0)=0[s:\"3\"]; CM_CALCEXPRESSION(s:\"%Where%\", i:0)=0[s:\"second package\"]; "
     "CM_CALCBOOLEXPRESSION(s:\"1 = 1\", i:0)=1; CM_CALCBOOLEXPRESSION(s:\"1 = 2\", i:0)=0"},
    {"functions registered once per name and count, computed by their owner", "a",
     "<send message=\"CM_REGISTERFUNCTION\"><str value=\"MyFunc\"/><int value=\"2\"/></send>"
     "<send message=\"CM_REGISTERFUNCTION\"><str value=\"myfunc\"/><int value=\"2\"/></send>"
     "<send message=\"CM_REGISTERFUNCTION\"><str value=\"MyFunc\"/><int value=\"3\"/></send>"
     "<send message=\"CM_REGISTERFUNCTION\"><str value=\"MyFunc\"/><int value=\"-1\"/></send>"
     "<calc expression=\"MyFunc(2, 3)\" extra=\"7\"/>",
     "CM_REGISTERFUNCTION(s:\"MyFunc\", i:2)=1[]; CM_REGISTERFUNCTION(s:\"myfunc\", i:2)=0[]; "
     "CM_REGISTERFUNCTION(s:\"MyFunc\", i:3)=2[]; CM_REGISTERFUNCTION(s:\"MyFunc\", i:-1)=0[]; CM_CALCEXPRESSION(s:\"MyFunc(2, 3)\", i:7)=0[s:\"2+3\"]"},
    {"scripts run from text", "b", "<script extra=\"4\"><actions><return expression=\"5\"/></actions></script>",
     "CM_CALCACTIONS(s:\"<actions><return expression=\\\"5\\\"/></actions>\", i:4)=0[s:\"5\"]"},
    {"log records: an empty section changes nothing", "a",
     "<send message=\"CM_DELETELOGRECORD\"><str value=\"\"/><str value=\"Key\"/></send>"
     "<send message=\"CM_DELETELOGRECORD\"><str value=\"Core.CopyFiles\"/><str value=\"\"/></send>"
     "<send message=\"CM_DELETELOGRECORD\"><str value=\"Core.AddReg\"/><str value=\"Key\"/></send>",
     "CM_DELETELOGRECORD(s:\"\", s:\"Key\")=0[]; CM_DELETELOGRECORD(s:\"Core.CopyFiles\", s:\"\")=1[]; "
     "CM_DELETELOGRECORD(s:\"Core.AddReg\", s:\"Key\")=1[]"},
    {"sizes", "a",
     "<send message=\"CM_GETFEATURESIZE\"><str value=\"Docs\"/></send>"
     "<send message=\"CM_GETFEATURESIZE\"><str value=\"Nope\"/></send>"
     "<send message=\"CM_GETINSTALLTYPESIZE\"><str value=\"typical\"/></send>"
     "<send message=\"CM_GETINSTALLTYPESIZE\"><str value=\"Nope\"/></send>",
     "CM_GETFEATURESIZE(s:\"Docs\")=20[]; CM_GETFEATURESIZE(s:\"Nope\")=0[]; CM_GETINSTALLTYPESIZE(s:\"typical\")=40[]; "
     "CM_GETINSTALLTYPESIZE(s:\"Nope\")=0[]"},
    {"password without a check is refused", "a",
     "<setpassword value=\"secret\"/><send message=\"CM_ISPASSWORDVALID\"/>",
     "CM_SETPASSWORD(s:\"***\")=1; CM_ISPASSWORDVALID()=1[]"},
    {"an unknown language", "a", "<send message=\"CM_SETLANGUAGE\"><str value=\"XXX\"/></send>",
     "CM_SETLANGUAGE(s:\"XXX\")=1[]"},
};

// Serves both the table and the single tests below, which use it under another name; Load
// therefore must not ask for the table parameter.
class Commands : public HostFixture, public ::testing::WithParamInterface<CommandCase> {
protected:
  // Sets up both packages and loads their plug-ins, with the given rules as their scripts. It
  // returns nothing because the fatal assertions inside need a void function.
  void Load(const std::string& rulesA, const std::string& rulesB) {
    AddElementLibrary("main", 0, "scripted_a");
    AddElementLibrary("second", 0, "scripted_b");
    // The second package's plug-in is written out by hand because it carries the configuration
    // beside its rules. Its package has a variable Where of its own but no Product, so b sees its
    // own Where and falls back to the main database for Product.
    Project(Package("main", Plugin("scripted_a", rulesA)) +
                Package("second", "<plugin id=\"scripted_b\">" + std::string(kConfig) + "<customconfig>" +
                                      LogElement() + rulesB + "</customconfig></plugin>",
                        "<variables><var name=\"Where\" value=\"second package\"/></variables>"),
            std::string(kMainVariables) + kFeatures);
    // The values that the language and size cases expect: the languages in the order they are
    // walked, and sizes that tell Main and Docs apart.
    languages = {{"ENU", "English"}, {"DEU", "Deutsch"}, {"FRA", "French"}};
    featureSizes = {{"Main", 10}, {"Docs", 20}};
    // The main package goes first, which puts scripted_a before scripted_b; RoundTrip picks its
    // log line by that order.
    ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
    ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("second")));
  }
};

// The row's actions run inside a handler of MY_EVENT in the chosen plug-in, while the other one
// gets no rules. The commands are then compared with the row as one string, so their order counts
// as well as their answers.
TEST_P(Commands, RoundTrip) {
  const CommandCase& c = GetParam();
  // The second rule makes the plug-in compute its own function. For MyFunc(2, 3) the arguments
  // arrive as p4 and p5 and are joined as text, hence the result 2+3 and not 5. Rows that do not
  // call the function are unaffected.
  std::string rule = std::string("<on event=\"MY_EVENT\">") + c.actions + "</on>" +
                     "<on event=\"EV_CALCFUNCTION\" p1=\"MyFunc\" answer=\"1\"><result str=\"{p4}+{p5}\"/></on>";
  bool a = std::string(c.plugin) == "a";
  Load(a ? rule : "", a ? "" : rule);
  host().SendEvent(host().Names().Register("MY_EVENT"), 0, 0, false, true);
  std::vector<LogLine> lines = LinesOf("MY_EVENT");
  // Both plug-ins log the event, with or without a rule for it, so there are two lines, and index
  // 0 belongs to a.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[a ? 0 : 1].sent, c.sent);
  // The message is built only when the check fails, so reports[0] is not read from an empty list.
  EXPECT_TRUE(reports.empty()) << reports[0];
}

// Cases are named by index because the labels contain spaces and punctuation, which GoogleTest
// does not accept in test names. A row added in the middle therefore renames the ones after it.
INSTANTIATE_TEST_SUITE_P(Host, Commands, ::testing::ValuesIn(kCommandCases),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return "case" + std::to_string(info.index); });

using CommandEffects = Commands;

// Both plug-ins set Where, and each must change the one its own package sees: b's value goes to
// the second package and leaves a's in the main database alone. Fresh exists in neither, so it is
// created in the main database although b belongs to the second package.
TEST_F(CommandEffects, SetVariableActsInTheSendersPackage) {
  Load("<on event=\"MY_EVENT\"><setvar name=\"Where\" value=\"set by a\"/></on>",
       "<on event=\"MY_EVENT\"><setvar name=\"Where\" value=\"set by b\"/><setvar name=\"Fresh\" value=\"new\"/></on>");
  host().SendEvent(host().Names().Register("MY_EVENT"), 0, 0, false, true);
  EXPECT_EQ(GetVariable(PackageByID("second"), "Where", ""), "set by b");
  EXPECT_EQ(GetVariable(db.get(), "Where", ""), "set by a");
  EXPECT_EQ(GetVariable(db.get(), "Fresh", ""), "new") << "a new variable goes to the main database";
}

// The three changes differ in outcome: Extra is free to change, Docs is required, and Hidden has a
// false condition. Only the first leaves a trace, under the spelling the plug-in sent, "extra",
// and not the declared id.
TEST_F(CommandEffects, FeatureStateChangesAreRememberedOnlyWhenTheyTookEffect) {
  Load("<on event=\"MY_EVENT\"><setfeature id=\"extra\" state=\"1\"/><setfeature id=\"Docs\" state=\"0\"/>"
       "<setfeature id=\"Hidden\" state=\"1\"/></on>",
       "");
  host().SendEvent(host().Names().Register("MY_EVENT"), 0, 0, false, true);
  EXPECT_EQ(std::vector<std::string>(db->UserChangedFeatures.begin(), db->UserChangedFeatures.end()),
            (std::vector<std::string>{"extra"}));
}

TEST_F(CommandEffects, SizesComeFromTheFeatureRules) {
  Load("<on event=\"MY_EVENT\"><send message=\"CM_GETINSTALLTYPESIZE\"><str value=\"Typical\"/></send></on>", "");
  // Drops whatever was recorded while loading, so that the list holds just the calls made for this
  // event.
  sizeCalls.clear();
  host().SendEvent(host().Names().Register("MY_EVENT"), 0, 0, false, true);
  // Each reference on its own, not only enabled ones: Main counts twice.
  EXPECT_EQ(sizeCalls, (std::vector<std::string>{"Main-", "Docs-", "Main-"}));
}

// With the feature list emptied there is nothing to ask the feature rules about, and the component
// sizes are summed: 100 + 23 = 123. The size is the answer itself, so the call needs no result
// block.
TEST_F(CommandEffects, SetupSizeWithoutFeaturesSumsTheComponents) {
  Load("", "");
  db->Features->Clear();
  int32_t answer = host().Send(1, CM_GETSETUPSIZE, 0, 0, false, false);
  EXPECT_EQ(answer, 123);
}

// Follows a wrong and then a right password through a check supplied by the test. For both
// commands 0 means accepted and 1 refused. The wrong one must leave the stored password empty, so
// the validity query after it still gives 1; the right one is stored and turns that query to 0.
TEST_F(CommandEffects, PasswordThroughTheCheck) {
  Load("", "");
  host().Services().PasswordValid = [](TkyMainDatabase&, const std::string& password) { return password == "secret"; };
  // The last argument hands over the block built for this call, which is destroyed once the
  // command is done; the calls without parameters pass false.
  EXPECT_EQ(host().Send(1, CM_SETPASSWORD, BuildBlock(host().Blocks(), {"wrong"}), 0, false, true), 1);
  EXPECT_EQ(db->Password, "");
  EXPECT_EQ(host().Send(1, CM_ISPASSWORDVALID, 0, 0, false, false), 1);
  EXPECT_EQ(host().Send(1, CM_SETPASSWORD, BuildBlock(host().Blocks(), {"secret"}), 0, false, true), 0);
  EXPECT_EQ(db->Password, "secret");
  EXPECT_EQ(host().Send(1, CM_ISPASSWORDVALID, 0, 0, false, false), 0);
}

// The first call has a key but no section: it answers 0 and must not reach the log at all. The
// second has a section and an empty key, which is allowed, and is recorded as section and key
// joined by a bar, hence nothing after the bar.
TEST_F(CommandEffects, DeleteLogRecordReachesTheLogOnlyWithASection) {
  Load("", "");
  EXPECT_EQ(host().Send(1, CM_DELETELOGRECORD, BuildBlock(host().Blocks(), {"", "Key"}), 0, false, true), 0);
  EXPECT_EQ(host().Send(1, CM_DELETELOGRECORD, BuildBlock(host().Blocks(), {"Core.CopyFiles", ""}), 0, false, true), 1);
  EXPECT_EQ(logDeletes, (std::vector<std::string>{"Core.CopyFiles|"}));
}

TEST_F(CommandEffects, CommandsWithoutAParamsBlockReadEmptyValues) {
  Load("", "");
  // This block belongs to the test: Send is asked to destroy nothing, and the handle is needed to
  // read the reply, so it is released at the end.
  int32_t result = host().Blocks().CreateBlock();
  // With no parameter block the id reads as an empty string, which asks for the first feature, so
  // the command succeeds and does not fail for want of parameters.
  EXPECT_EQ(host().Send(1, CM_GETFEATURE, 0, result, false, false), 0);
  EXPECT_EQ(std::string(host().Blocks().GetStr(result, 0)), "Main") << "the first feature";
  // A result handle that names no block: nothing is appended anywhere, the answer stands.
  EXPECT_EQ(host().Send(1, CM_GETFEATURE, 0, 987654, false, false), 0);
  host().Blocks().DestroyBlock(result);
}

// The failing expression raises inside the plug-in's handler. The error is reported once with its
// text, the user is told which plug-in raised on which event, and the delivery ends with the
// answer 1.
TEST_F(CommandEffects, ExpressionErrorIsReportedAndContainedAsThePluginsException) {
  Load("<on event=\"MY_EVENT\"><calc expression=\"NoSuchFunction(1)\"/><getvar name=\"Where\"/></on>", "");
  EXPECT_EQ(host().SendEvent(host().Names().Register("MY_EVENT"), 0, 0, false, false), 1);
  ASSERT_EQ(reports.size(), 1u);
  // Finding the prefix with rfind at position 0 tests that the report starts with it; the rest of
  // the text is left open.
  EXPECT_EQ(reports[0].rfind("Expression evaluation error: ", 0), 0u) << reports[0];
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "Warning!|Scripted test plug-in scripted_a plugin raised exception on event MY_EVENT|0"}));
  // The line of a is logged although its handler raised, while b, next in order, has none because
  // the delivery stopped.
  std::vector<LogLine> lines = LinesOf("MY_EVENT");
  ASSERT_EQ(lines.size(), 1u) << "b does not receive it";
}

}  // namespace
}  // namespace ky::test
