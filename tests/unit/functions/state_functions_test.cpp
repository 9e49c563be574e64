// Messages and parameter blocks, install types, features, components, the commands scripts
// may use, and the two services other parts of the engine connect (install log, CallDLL).
#include "functions_fixture.h"
#include "expr/substitute.h"
#include "plugins/host.h"

namespace ky {
namespace {

using test::EvalCase;

// The ids are chosen for the lookups below. Component c1 stands in both packages with different
// destinations and files, Viewer is nested inside Tools, and Hidden and Never carry condition 0.
// MyMessage touches its parameter block and its result block and returns 7, so one call shows all
// three ways a script can answer.
constexpr char kProject[] = R"xml(<kyproject>
  <variables><var name="PswCheckHash" value=""/></variables>
  <components><component id="core" size="1"/><component id="extra"/></components>
  <features>
    <feature id="Core"><components><component id="core"/></components></feature>
    <feature id="Hidden" condition="0"/>
    <feature id="Tools"><features><feature id="Viewer"/></features></feature>
  </features>
  <installtypes>
    <installtype id="Typical"><features><feature id="Core"/></features></installtype>
    <installtype id="Custom" custom="1"><features><feature id="Core"/><feature id="Viewer"/></features></installtype>
    <installtype id="Never" condition="0"><features><feature id="Tools"/></features></installtype>
  </installtypes>
  <packages>
    <package id="p1" filename="a.kyp"><components>
      <component id="c1" dst="%InstallPath%"><files><file id="f1" dst="one.txt"/></files></component>
    </components></package>
    <package id="p2" filename="b.kyp"><components>
      <component id="c1" dst="C:\Program Files\App\"><files><file id="f2" dst="bin\two.exe"/></files></component>
      <component id="c2"><files><file id="f3" dst="x"/></files></component>
    </components></package>
  </packages>
  <events>
    <event eventid="MyMessage">
      <action expression="Got := GetParam(%EventParams%, 0)"/>
      <action expression="AddParam(%EventResult%, 'answer')"/>
      <return expression="7"/>
    </event>
    <event eventid="EV_ABORTINSTALL"><action expression="Aborted := 1"/></event>
  </events>
</kyproject>)xml";

class StateFunctionsTest : public test::FunctionsFixture {
protected:
  // The project is loaded before Attach because the host is given the database. The local services
  // is a THostServices and hides the fixture member of the same name, which holds the services of
  // the built-in functions. The callbacks are filled in before Attach takes them.
  StateFunctionsTest() {
    Load(kProject);
    THostServices services = DefaultHostServices();
    services.PasswordValid = [](TkyMainDatabase&, const std::string& password) { return password == "secret"; };
    services.SetLanguage = [this](const std::string& id) {
      calls.push_back("language " + id);
      return true;
    };
    services.SuspendInstall = [this] { calls.push_back("suspend"); };
    services.ResumeInstall = [this] { calls.push_back("resume"); };
    host.Attach(db.get(), PortableHostPlatform(), services);
  }
  // AbortInstall leaves the host's abort flag set, so it is cleared here. This body runs before
  // the base fixture is destroyed, so the database still exists while the host detaches from it.
  ~StateFunctionsTest() override {
    host.SetAbortFlag(false);
    host.Detach();
  }

  // The host callbacks append here through the captured this, so the order of entries is the order
  // in which the host made the calls.
  std::vector<std::string> calls;
};

// The rows build on each other, so their order matters. Typical lists Core alone, so Viewer
// answers 0; Custom lists Viewer too, and the same question then answers 1. Never has condition 0,
// so choosing it leaves Custom active. SetInstallType itself yields an empty text, so joining it
// with ActiveInstallType shows just the active id. Ids match regardless of case, but the answer
// keeps the project's spelling.
TEST_F(StateFunctionsTest, InstallTypesFeaturesAndComponents) {
  db->Features->Item(1)->Enabled = true;  // hidden, so it does not count
  Check({
      {"ActiveInstallType", ""},
      {"IsActiveInstallTypeCustom", "0"},
      {"SetInstallType('Typical')", ""},
      {"ActiveInstallType", "Typical"},
      {"IsActiveInstallTypeCustom", "0"},
      {"FeatureEnabled('core')", "1"},
      {"FeatureEnabled('Viewer')", "0"},
      {"SetInstallType('custom') & ActiveInstallType", "Custom"},
      {"IsActiveInstallTypeCustom", "1"},
      {"FeatureEnabled('Viewer')", "1"},
      {"SetInstallType('Never') & ActiveInstallType", "Custom"},
      {"FeatureEnabled('Hidden')", "0"},
      {"FeatureEnabled('Nope')", "0"},
      {"FeatureEnabled('')", "0"},
      {"ComponentEnabled('EXTRA')", "1"},
      {"ComponentEnabled('nope')", "0"},
      {"FeatureEnabled('Core', 'Tools')", test::kWrongCount},
  });
}

// A component and a file id must belong together: f3 is part of c2, so asking for it under c1
// gives an empty text. File f2 is found although the first package has a c1 without it, so the
// search must not stop at the first component with the right id. One backslash joins the two parts
// whether or not the component's destination ends in one, and an empty destination leaves the
// file's own text. Variables stay unexpanded.
TEST_F(StateFunctionsTest, DestinationOfAFileItem) {
  // The destination is put in quotes here to show that they are gone from the joined path.
  db->Packages->Item(0)->Components->Item(0)->Dst = "\"%InstallPath%\"";
  Check({
      {"GetDstFileNameByID('c1', 'f1')", "%InstallPath%\\one.txt"},
      {"GetDstFileNameByID('C1', 'F2')", "C:\\Program Files\\App\\bin\\two.exe"},
      {"GetDstFileNameByID('c2', 'f3')", "x"},
      {"GetDstFileNameByID('c1', 'f3')", ""},
      {"GetDstFileNameByID('zz', 'f1')", ""},
  });
}

// A block is known to scripts by a positive number, which the rows keep in the variable B. Indexes
// start at 0, and an index past the end or a text that is no block gives an empty answer, not an
// error. Tracing B: x and z are added, SetParam turns x into y, so the two read as yz; raising the
// count to 3 adds an empty entry, and after the block is destroyed its count reads 0.
TEST_F(StateFunctionsTest, ParameterBlocks) {
  Check({
      {"GetParamCount(CreateParams)", "0"},
      {"GetParamCount(CreateParamsBlock)", "0"},
      {"GetParam(CreateParams('a', 'b', 'c'), 2)", "c"},
      {"GetParam(CreateParams('a'), 1)", ""},
      {"GetParam('x', 0)", ""},
      {"SetVar('B', CreateParamsBlock) > 0", "1"},
      {"AddParam(GetVar('B'), 'x') & AddParam(GetVar('B'), 'z')", ""},
      {"SetParam(GetVar('B'), 0, 'y') & GetParam(GetVar('B'), 0) & GetParam(GetVar('B'), 1)", "yz"},
      {"SetParamCount(GetVar('B'), 3) & GetParamCount(GetVar('B'))", "3"},
      {"GetParam(GetVar('B'), 2)", ""},
      {"DestroyParamsBlock(GetVar('B')) & GetParamCount(GetVar('B'))", "0"},
  });
}

// The first row joins both block numbers into one string of digits before comparing it with 0. The
// last argument of SendMessage decides what becomes of the parameter block: with 0, P still has
// its one entry afterwards, with 1 its count reads 0. The second send passes 0 in place of a
// result block and still returns 7. An event without a handler answers 0.
TEST_F(StateFunctionsTest, SendMessageReachesTheScripts) {
  Check({
      {"SetVar('P', CreateParams('hello')) & SetVar('R', CreateParamsBlock) > 0", "1"},
      {"SendMessage('MyMessage', GetVar('P'), GetVar('R'), 1, 0)", "7"},
      {"GetVar('Got') & '/' & GetParam(GetVar('R'), 0)", "hello/answer"},
      {"GetParamCount(GetVar('P'))", "1"},
      {"SendMessage('mymessage', GetVar('P'), 0, 0, 1)", "7"},
      {"GetParamCount(GetVar('P'))", "0"},
      {"SendMessage('Unhandled', 0, 0, 1, 0)", "0"},
  });
}

// AbortInstall has two effects to check: the project's EV_ABORTINSTALL event runs and sets
// Aborted, and the host's abort flag is raised.
TEST_F(StateFunctionsTest, CommandsOfTheEngine) {
  Check({
      {"SetPassword('wrong')", "0"},
      {"SetPassword('secret')", "1"},
      {"SetLanguage('DEU')", ""},
      {"SuspendInstall & ResumeInstall", ""},
      {"AbortInstall", ""},
      {"GetVar('Aborted')", "1"},
  });
  EXPECT_EQ(db->Password, "secret");
  // The password check adds no entry because its callback records nothing.
  EXPECT_EQ(calls, (std::vector<std::string>{"language DEU", "suspend", "resume"}));
  EXPECT_TRUE(host.AbortFlag());
}

// The same expressions run before and after the callbacks are set. Without them LogOperation does
// nothing and CallDLL raises an error.
TEST_F(StateFunctionsTest, InstallLogAndLibraryCalls) {
  Check({
      {"LogOperation('Section', 'Key', 'Value')", ""},
      {"CallDLL('kernel32.dll', 'GetTickCount', '0')", "error: Calls of library functions (CallDLL) are not available."},
  });
  std::vector<std::string> log;
  // The functions are already registered at this point, so they must look up the callback at each
  // call for this assignment to have an effect.
  services.WriteLogEntry = [&](const std::string& s, const std::string& k, const std::string& v) {
    log.push_back(s + "|" + k + "|" + v);
  };
  services.CallDLL = [](TkyEvalContext& context, const std::vector<std::string>& arguments) {
    if (arguments.size() < 3) throw Exception("Insufficient parameters in CallDLL");
    SetVariable(context.Database, "Called", arguments[1]);
    return std::to_string(arguments.size());
  };
  Check({
      {"LogOperation('Section', 'Key', 'Value')", ""},
      {"CallDLL('lib.dll', 'Fn', '0', '2', '5')", "5"},
      {"CallDLL", "error: Insufficient parameters in CallDLL"},
      {"GetVar('Called')", "Fn"},
  });
  // One entry, not two: the LogOperation made before the callback was set is not kept and
  // delivered later.
  EXPECT_EQ(log, (std::vector<std::string>{"Section|Key|Value"}));
}

// With a host that serves no database the commands report failure and change nothing;
// without any host they raise instead of answering as if the command had failed.
TEST(StateFunctionsNoHost, CommandsFailOrRaise) {
  // This host is never attached to a database, which is a different case from having no host at
  // all.
  TPluginHost host;
  TkyBuiltinServices services;
  services.Host = &host;
  TkyEvaluator evaluator;
  RegisterBuiltinFunctions(evaluator, services);
  auto db = TkyMainDatabase::Create();
  db->SetEvaluator(&evaluator);
  TkyEvalContext record;
  record.Database = db.get();
  std::string result;
  evaluator.Evaluate("SetPassword('secret')", record, result);
  EXPECT_EQ(result, "0");
  EXPECT_EQ(db->Password, "");

  // Clearing the pointer after registration is enough, since the functions consult services when
  // they are called.
  services.Host = nullptr;
  for (const char* expression : {"SetPassword('secret')", "SendMessage('CM_X', 0, 0, 0, 0)", "AbortInstall"}) {
    try {
      // A normal return leads to ADD_FAILURE, so each expression has to throw TztEvaluatorError to
      // pass.
      evaluator.Evaluate(expression, record, result);
      ADD_FAILURE() << expression << " answered " << result;
    } catch (const TztEvaluatorError& e) {
      EXPECT_EQ(e.Reason(), "The plug-in host is not connected.") << expression;
    }
  }
  EXPECT_EQ(db->Password, "");
}

}  // namespace
}  // namespace ky
