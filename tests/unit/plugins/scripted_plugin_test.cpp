// The scripted test plug-in driven natively through the real entry points by a fake engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "fake_engine.h"
#include "plugin_core.h"
#include "plugins/buildblock.h"
#include "process_number.h"

namespace ky::scripted {
namespace {

namespace fs = std::filesystem;

// Supplies what the plug-in takes from its surroundings: the path it derives its name from and the
// way it raises. The path need not lead to an existing library, and the raise is an ordinary C++
// exception, so no DLL is needed.
class Env : public IPluginEnvironment {
public:
  explicit Env(std::string path) : path_(std::move(path)) {}
  std::string ModulePath() override { return path_; }
  [[noreturn]] void Raise() override { throw std::runtime_error("raised by the plug-in"); }

private:
  std::string path_;
};

// An entry point is a plain function pointer with no room for an object, so each slot has its own
// procedure that forwards to the instance stored here.
ScriptedPlugin* gSlots[2];
KyInt32 KY_STDCALL ProcA(KyInt32 m, const char* n, KyInt32 p, KyInt32 r) { return gSlots[0]->EventProc(m, n, p, r); }
KyInt32 KY_STDCALL ProcB(KyInt32 m, const char* n, KyInt32 p, KyInt32 r) { return gSlots[1]->EventProc(m, n, p, r); }

class ScriptedPluginTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process number keeps the folder apart from the same test of another run on the machine.
    dir = fs::temp_directory_path() /
          ("ky_scripted_" + std::to_string(ProcessNumber()) + "_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an earlier run with the same process number may have left; old log lines would
    // upset the exact line counts below.
    fs::remove_all(dir);
    fs::create_directories(dir);
    log = (dir / "wizard.log").string();
    // The last field names the parent: Docs lies under Main, while Main and Tools are at the top.
    // The walk in the long test visits them in this order.
    engine.features = {{"Main", "Main feature", ""}, {"Docs", "Documentation", "Main"}, {"Tools", "Tools", ""}};
  }
  void TearDown() override {
    // The slots are cleared because the plug-ins they point to are destroyed with the fixture.
    gSlots[0] = gSlots[1] = nullptr;
    fs::remove_all(dir);
  }

  // Loads a plug-in the way the engine does: describe, accept, start, EV_LOAD, language.
  ScriptedPlugin& Load(int slot, const std::string& fileName, const std::string& config) {
    envs[slot] = std::make_unique<Env>((dir / fileName).string());
    plugins[slot] = std::make_unique<ScriptedPlugin>(*envs[slot], slot == 0 ? ProcA : ProcB);
    // Must be set before the first message goes out, since ProcA and ProcB reach the plug-in
    // through this pointer and EV_LOAD below already uses it.
    gSlots[slot] = plugins[slot].get();
    TPluginInfo info{};
    info.InterfaceVersion = KY_INTERFACE_VERSION;
    plugins[slot]->GetPluginInfo(&info);
    int32_t id = engine.AddPlugin(info.Name, config, info.EventProc);
    TStartupInfo si = StartupInfoFor(id);
    plugins[slot]->SetStartupInfo(&si);
    EXPECT_EQ(engine.SendToPlugin(id, EV_LOAD, 0, 0, false), 0);
    // A load sends two messages, so a plug-in with a readable log setting has written two lines
    // before the test sends anything itself.
    engine.SendToPlugin(id, EV_LANGUAGECHANGED, BuildBlock(engine.Blocks(), {"ENU"}), 0, true);
    return *plugins[slot];
  }

  std::string Config(const std::string& rules) {
    return "<customconfig>\r\n\t<log file=\"" + log + "\"/>\r\n" + rules + "</customconfig>\r\n";
  }

  // A log that does not exist gives an empty list, not an error, so tests assert on the size
  // before they index into the lines.
  std::vector<std::string> LogLines() {
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path dir;
  std::string log;
  test::FakeEngine engine;
  // Declared before the plug-ins and therefore destroyed after them, because each plug-in is built
  // on its environment.
  std::unique_ptr<Env> envs[2];
  std::unique_ptr<ScriptedPlugin> plugins[2];
};

TEST_F(ScriptedPluginTest, DescribesItselfFromItsFileNameAndSidecar) {
  Env env((dir / "scripted_a.dll").string());
  // This plug-in is only described, so no slot is set for it: ProcA is compared as an address and
  // not called.
  ScriptedPlugin plugin(env, ProcA);
  TPluginInfo info{};
  plugin.GetPluginInfo(&info);
  EXPECT_STREQ(info.Name, "scripted_a");
  EXPECT_STREQ(info.Title, "Scripted test plug-in scripted_a");
  EXPECT_EQ(info.RequiredEngineVersion, 0x00040000);
  TEventProc proc = info.EventProc;  // a packed field: read it by value
  EXPECT_EQ(proc, &ProcA);

  // The side file shares the base name of the library and overrides both the name and the engine
  // version. Without one, as above, the name comes from the file name and the version is
  // 0x00040000.
  std::ofstream(dir / "scripted_b.pluginfo") << "name=Other\r\nengine=0x00040001\r\n";
  Env envB((dir / "scripted_b.dll").string());
  ScriptedPlugin pluginB(envB, ProcB);
  TPluginInfo infoB{};
  pluginB.GetPluginInfo(&infoB);
  EXPECT_STREQ(infoB.Name, "Other");
  EXPECT_EQ(infoB.RequiredEngineVersion, 0x00040001);
}

TEST_F(ScriptedPluginTest, PlaysTheWizardAndLogsEveryMessage) {
  // The actions run in the order written. {name} becomes the plug-in's name, and {last} takes a
  // text from the latest answer, which is "Tools" at the end of the walk.
  Load(0, "scripted_a.dll", Config(
      "<on event=\"EV_LOAD\"/>\r\n"
      "<on event=\"EV_SHOWDIALOGS\" p0=\"0\">\r\n"
      "\t<setvar name=\"InstallPath\" value=\"C:\\Demo {name}\"/>\r\n"
      "\t<getvar name=\"InstallPath\"/>\r\n"
      "\t<setfeature id=\"Docs\" state=\"0\"/>\r\n"
      "\t<setfeature id=\"Nope\" state=\"1\"/>\r\n"
      "\t<setinstalltype id=\"Custom\"/>\r\n"
      "\t<setpassword value=\"secret\"/>\r\n"
      "\t<calc expression=\"1 + 2\" extra=\"7\"/>\r\n"
      "\t<calcbool expression=\"1\"/>\r\n"
      "\t<script><actions><return expression=\"5\"/></actions></script>\r\n"
      "\t<walk command=\"CM_GETFEATURE\"/>\r\n"
      "\t<send message=\"MY_NOTE\" broadcast=\"1\"><str value=\"{last}\"/><int value=\"3\"/><bool value=\"1\"/></send>\r\n"
      "\t<send message=\"EV_START\" target=\"2\" result=\"0\"/>\r\n"
      "\t<result str=\"done\"/>\r\n"
      "</on>\r\n"));
  // Loading b second gives it id 2, the target that a's rule names for EV_START.
  Load(1, "scripted_b.dll", Config("<on event=\"*\"/>"));

  int32_t result = engine.Blocks().CreateBlock();
  // The result block belongs to the test, so it is made before the count and destroyed by hand
  // later. The params block is built after the count and must be gone when Event returns.
  size_t blocks = engine.Blocks().BlockCount();
  EXPECT_EQ(engine.Event(EV_SHOWDIALOGS, BuildBlock(engine.Blocks(), {false}), result, false, true), 0);
  EXPECT_EQ(engine.Blocks().BlockCount(), blocks) << "the params block and the plug-in's blocks are gone";
  EXPECT_STREQ(engine.Blocks().GetStr(result, 0), "done");
  engine.Blocks().DestroyBlock(result);

  EXPECT_EQ(engine.variables["InstallPath"], "C:\\Demo scripted_a");
  EXPECT_EQ(engine.featureStates["Docs"], 0);
  EXPECT_EQ(engine.installType, "Custom");
  EXPECT_EQ(engine.password, "secret");
  ASSERT_EQ(engine.scripts.size(), 1u);
  // The script reaches the engine as text: the content of the script element without the element
  // itself.
  EXPECT_EQ(engine.scripts[0], "<actions><return expression=\"5\"/></actions>");

  std::vector<std::string> lines = LogLines();
  // Two lines come from loading each plug-in, two from the messages b receives while a is busy,
  // and two from EV_SHOWDIALOGS itself, one for a and one for b.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "plugin=scripted_a id=1 msg=1 name=EV_LOAD params=[] answer=0 sent=[]");
  EXPECT_EQ(lines[1], "plugin=scripted_a id=1 msg=6 name=EV_LANGUAGECHANGED params=[s:\"ENU\"] answer=0 sent=[]");
  EXPECT_EQ(lines[2], "plugin=scripted_b id=2 msg=1 name=EV_LOAD params=[] answer=0 sent=[]");
  // Messages a plug-in sends while it handles one are logged by their receivers first.
  EXPECT_EQ(lines[4], "plugin=scripted_b id=2 msg=4096 name=MY_NOTE params=[s:\"Tools\", i:3, b:1] result=[] answer=0 sent=[]");
  // The rule sends EV_START with result="0", so there is no result block and no result field in
  // the line; MY_NOTE has one, logged empty as result=[].
  EXPECT_EQ(lines[5], "plugin=scripted_b id=2 msg=3 name=EV_START params=[] answer=0 sent=[]");
  // Each command is logged as name(arguments)=answer, with the result block in brackets. The
  // unknown feature answers -1 without stopping the later actions, and the password is masked
  // although the engine got it in full. The walk starts with an empty id and follows the last
  // value of each reply, "Docs" and then "Tools", until that value is empty.
  EXPECT_EQ(lines[6],
            "plugin=scripted_a id=1 msg=5 name=EV_SHOWDIALOGS params=[b:0] result=[s:\"done\"] answer=0 sent=["
            "CM_SETVARIABLE(s:\"InstallPath\", s:\"C:\\\\Demo scripted_a\")=0; "
            "CM_GETVARIABLE(s:\"InstallPath\")=0[s:\"C:\\\\Demo scripted_a\"]; "
            "CM_SETFEATURESTATE(s:\"Docs\", i:0)=0; "
            "CM_SETFEATURESTATE(s:\"Nope\", i:1)=-1; "
            "CM_SETINSTALLTYPE(s:\"Custom\")=0; "
            "CM_SETPASSWORD(s:\"***\")=0; "
            "CM_CALCEXPRESSION(s:\"1 + 2\", i:7)=0[s:\"value of 1 + 2 extra 7\"]; "
            "CM_CALCBOOLEXPRESSION(s:\"1\", i:0)=1; "
            "CM_CALCACTIONS(s:\"<actions><return expression=\\\"5\\\"/></actions>\", i:0)=0[s:\"5\"]; "
            "CM_GETFEATURE(s:\"\")=0[s:\"Main\", s:\"Main feature\", s:\"\", b:0, s:\"\", s:\"Docs\"]; "
            "CM_GETFEATURE(s:\"Docs\")=0[s:\"Docs\", s:\"Documentation\", s:\"\", b:0, s:\"Main\", s:\"Tools\"]; "
            "CM_GETFEATURE(s:\"Tools\")=0[s:\"Tools\", s:\"Tools\", s:\"\", b:0, s:\"\", s:\"\"]; "
            "MY_NOTE(s:\"Tools\", i:3, b:1)=0[]; "
            "EV_START()=0]");
  // a answered 0, so b gets the event after it, with the result block a filled in.
  EXPECT_EQ(lines[7], "plugin=scripted_b id=2 msg=5 name=EV_SHOWDIALOGS params=[b:0] result=[s:\"done\"] answer=0 sent=[]");
  // Every command came from the plug-in's own number, the configuration first.
  EXPECT_EQ(engine.commands.front(), "CM_GETPCCUSTOMCONFIG(1)");
}

TEST_F(ScriptedPluginTest, AnswersResultsAndRaises) {
  Load(0, "scripted_a.dll", Config(
      "<on event=\"EV_CALCFUNCTION\" p1=\"MyFunc\" answer=\"1\"><result str=\"{p4}+{p5}\"/></on>"
      "<on event=\"EV_START\" times=\"1\"><raise/></on>"
      "<on event=\"EV_BEFOREPROCESSITEM\" p0=\"0\" answer=\"1\"/>"));
  Load(1, "scripted_b.dll", Config(""));

  int32_t result = engine.Blocks().CreateBlock();
  // Parameters count from 0: the rule matches "MyFunc" at index 1 and joins indices 4 and 5, "a"
  // and "b", into "a+b".
  int32_t params = BuildBlock(engine.Blocks(), {7, "MyFunc", 2, 0, "a", "b"});
  EXPECT_EQ(engine.SendToPlugin(1, EV_CALCFUNCTION, params, result, true), 1);
  EXPECT_STREQ(engine.Blocks().GetStr(result, 0), "a+b");
  engine.Blocks().DestroyBlock(result);

  // The rule tests parameter 0 alone. A 0 matches and gives its answer 1; the 1 in the next event
  // matches no rule and falls back to 0.
  EXPECT_EQ(engine.Event(EV_BEFOREPROCESSITEM, BuildBlock(engine.Blocks(), {0, "C:\\x", 5}), 0, false, true), 1);
  EXPECT_EQ(engine.Event(EV_BEFOREPROCESSITEM, BuildBlock(engine.Blocks(), {1, "HKLM\\x", 5}), 0, false, true), 0);

  // The exception stops delivery: b does not get the first EV_START, but gets the second.
  EXPECT_EQ(engine.Event(EV_START, 0, 0, true), 1);
  EXPECT_EQ(engine.raised, 1);
  // The raising rule was limited to one use, so a answers 0 this time and delivery goes on to b.
  EXPECT_EQ(engine.Event(EV_START, 0, 0, true), 0);

  std::vector<std::string> lines = LogLines();
  std::vector<std::string> mine;
  // Cutting each line before its params leaves plug-in, id and message, and the sequence a, a, b
  // shows that b was passed over once. The space after the name keeps longer names that begin the
  // same way from matching.
  for (const std::string& l : lines)
    if (l.find(" name=EV_START ") != std::string::npos) mine.push_back(l.substr(0, l.find(" params")));
  EXPECT_EQ(mine, (std::vector<std::string>{"plugin=scripted_a id=1 msg=3 name=EV_START",
                                            "plugin=scripted_a id=1 msg=3 name=EV_START",
                                            "plugin=scripted_b id=2 msg=3 name=EV_START"}));
  // A handler that leaves by an exception is still logged, with raise in place of a number.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "plugin=scripted_a id=1 msg=3 name=EV_START params=[] answer=raise sent=[]"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "plugin=scripted_a id=1 msg=19 name=EV_CALCFUNCTION params=[i:7, s:\"MyFunc\", i:2, i:0, s:\"a\", s:\"b\"] "
                      "result=[s:\"a+b\"] answer=1 sent=[]"),
            lines.end());
}

TEST_F(ScriptedPluginTest, BadConfigurationIsLoggedAndEverythingAnswersZero) {
  // One unknown action disables the rule around it, so EV_LOAD is answered 0, as Load expects. The
  // log path was still read, which is why the error appears in the log.
  Load(0, "scripted_a.dll", Config("<on event=\"EV_LOAD\" answer=\"1\"><dance/></on>"));
  EXPECT_EQ(engine.Event(EV_SHOWDIALOGS), 0);
  std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "plugin=scripted_a config-error=\"unknown action <dance>\"");
  EXPECT_EQ(lines.size(), 4u);  // EV_LOAD (answered 0 despite the rule), the language, EV_SHOWDIALOGS

  // Unreadable XML: the error goes beside the library.
  Load(1, "scripted_b.dll", "<customconfig><log file='x'>");
  // The root element is not closed, so the log path in that text is not used, and the error goes
  // to a file named after the library with .log added.
  std::ifstream side(dir / "scripted_b.dll.log");
  std::string line;
  ASSERT_TRUE(std::getline(side, line));
  // rfind from position 0 tests for a prefix only; the parser's own wording after "XML: " is left
  // open.
  EXPECT_EQ(line.rfind("plugin=scripted_b config-error=\"XML: ", 0), 0u) << line;
}

TEST_F(ScriptedPluginTest, WithoutCustomConfigItStaysSilent) {
  Load(0, "scripted_a.dll", "");
  EXPECT_EQ(engine.Event(EV_SHOWDIALOGS), 0);
  EXPECT_FALSE(fs::exists(log));
  // The plug-in asks for its configuration once, and after an empty answer it sends nothing more.
  EXPECT_EQ(engine.commands, (std::vector<std::string>{"CM_GETPCCUSTOMCONFIG(1)"}));
}

TEST_F(ScriptedPluginTest, BlocksLeftToTheScopeAreGoneAfterTheEvent) {
  Load(0, "scripted_a.dll", Config(
      "<on event=\"EV_AFTERINSTALL\"><send message=\"CM_GETVARIABLE\" destroy=\"0\"><str value=\"X\"/></send></on>"));
  // With destroy="0" the plug-in leaves the blocks of its command unfreed, so the scope around the
  // event has to bring the count back to this value.
  size_t blocks = engine.Blocks().BlockCount();
  engine.Event(EV_AFTERINSTALL, 0, 0, true);
  EXPECT_EQ(engine.Blocks().BlockCount(), blocks);
}

}  // namespace
}  // namespace ky::scripted
