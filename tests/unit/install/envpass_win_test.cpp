// The environment pass and the persistent environment against the real registry under Wine.
// Each test uses variables named after itself.
#include "install/envpass.h"

#include "install/envstore.h"
#include "install/pass_fixture_win.h"
#include "sys/fileinfo.h"

namespace ky::test {
namespace {

// Runs the environment pass and the batch-file editor for real, then compares the stored registry
// values, the log text and the state after a rollback. Name hands out variables under a prefix
// made from the running test's name and remembers them, so that the destructor can delete them
// again. AddEnv puts a variable into the model that EnvVarsPass works through, and Stored reads
// the result back. Old values must be written before the pass runs, since the pass decides by them
// what to change.
class EnvPass : public PassFixture {
protected:
  EnvPass() {
    prefix = std::string("KYPASS_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_";
    // The cut keeps KYPASS_ and 53 more characters, so tests whose names agree that far would
    // share their variables.
    if (prefix.size() > 60) prefix = prefix.substr(0, 60);
  }
  ~EnvPass() override {
    // The list does not say which key a variable was written to, so both are tried.
    for (const auto& n : names)
      for (bool system : {false, true}) DeleteParam(EnvironmentKey(system), n);
  }
  // A variable name of this test.
  std::string Name(const std::string& tail) {
    // Recorded before the test writes anything, so the clean-up also covers a test that an ASSERT
    // ends early.
    names.push_back(prefix + tail);
    return names.back();
  }
  TkyVariable* AddEnv(const std::string& name, const std::string& value, TkyFlags flags = {}) {
    auto* v = db->Variables->AddNew<TkyVariable>();
    v->Name = name;
    v->Value = value;
    v->VarType = vtEnvVar;
    v->Flags = flags;
    return v;
  }
  // Type and bytes of the stored value ("0:" when there is none).
  std::string Stored(const std::string& name, bool system) {
    std::vector<uint8_t> data;
    ReadParamBinary(EnvironmentKey(system), name, data);
    // The bytes of a string value include its final zero, which is why the expectations append
    // '\0'.
    return std::to_string(GetParamType(EnvironmentKey(system), name)) + ":" + std::string(data.begin(), data.end());
  }
  std::string prefix;
  std::vector<std::string> names;
};

TEST_F(EnvPass, UserAndSystemVariablesAreSetRecordedAndGivenBack) {
  const std::string user = Name("USER"), sys = Name("SYS"), kept = Name("KEPT"), expand = Name("EXPAND"),
                    never = Name("NEVER");
  WriteParamString(EnvironmentKey(false), kept, "mine");
  WriteParamExpandString(EnvironmentKey(true), expand, "%SystemRoot%\\old");
  // Type and bytes are both kept, so a value given back with the wrong type would show after the
  // rollback.
  const std::string keptBefore = Stored(kept, false), expandBefore = Stored(expand, true);
  // %Where% is a variable of the model and is resolved before the value is stored, while
  // %SystemRoot% below must reach the registry unresolved.
  SetVariable(db.get(), "Where", "C:\\Where");
  AddEnv(user, "%Where%\\bin");
  AddEnv(sys, "system value", TkyFlags{TkyFlag::sys_envvar});
  AddEnv(kept, "theirs", TkyFlags{TkyFlag::dont_overwrite});
  AddEnv(expand, "%SystemRoot%\\new", TkyFlags{TkyFlag::sys_envvar});
  // A false condition must leave no trace, neither in the registry nor in the log.
  AddEnv(never, "x")->Condition = "0";
  StartLog(scratch / "install.log");

  ASSERT_TRUE(EnvVarsPass(ctx));

  EXPECT_EQ(Stored(user, false), std::string("1:C:\\Where\\bin") + '\0');
  EXPECT_EQ(Stored(sys, true), std::string("1:system value") + '\0');
  EXPECT_EQ(Stored(kept, false), keptBefore);
  EXPECT_EQ(Stored(expand, true), std::string("2:%SystemRoot%\\new") + '\0');  // stays REG_EXPAND_SZ
  EXPECT_EQ(Stored(never, false), "0:");
  // With false as the last argument the raw text comes back. With true %SystemRoot% is replaced,
  // so a drive path appears.
  EXPECT_EQ(GetEnvVar(expand, true, false), "%SystemRoot%\\new");
  EXPECT_NE(GetEnvVar(expand, true, true).find(":\\"), std::string::npos);
  EXPECT_TRUE(errors().empty());
  // Each line is the name, 0 for user or 1 for system, and the added list pieces, here none. The
  // kept and the false variable were not written and so have no line.
  EXPECT_EQ(LogText(), "[EnvVars]\r\n" + user + "=0,\r\n" + sys + "=1,\r\n" + expand + "=1,\r\n\r\n");

  actions->Rollback();
  EXPECT_EQ(Stored(user, false), "0:");
  EXPECT_EQ(Stored(sys, true), "0:");
  EXPECT_EQ(Stored(kept, false), keptBefore);
  EXPECT_EQ(Stored(expand, true), expandBefore);
}

TEST_F(EnvPass, APathListGetsOnlyItsNewPiecesAndOnlyThoseAreRecorded) {
  const std::string path = Name("PATH");
  const std::string longFolder = scratch / "Long Folder Name";
  CreateFolder(longFolder);
  const std::string shortFolder = ShortFileName(longFolder);
  ASSERT_NE(shortFolder, longFolder);  // the file system gives short names
  // a long list: the old entries, with a duplicate, an empty piece and the short form of a folder
  std::string old;
  for (int i = 0; i < 120; ++i) old += "C:\\Old folder " + std::to_string(i) + ";";
  // The loop ends with a semicolon, so the one in front of C:\Dup makes the empty piece.
  old += ";C:\\Dup;c:\\dup;" + shortFolder;
  // The loop alone gives 2050 characters: 120 times 15 fixed ones plus 250 digits.
  ASSERT_GT(old.size(), 2048u);
  WriteParamString(EnvironmentKey(false), path, old);
  // Only C:\New and C:\Second are new: c:\NEW repeats the first, C:\Dup is in the old list, and
  // the long folder is there under its short name.
  AddEnv(path, "C:\\New;;c:\\NEW;C:\\Dup;" + longFolder + ";C:\\Second", TkyFlags{TkyFlag::add_path});
  StartLog(scratch / "install.log");

  ASSERT_TRUE(EnvVarsPass(ctx));

  std::string expected;
  for (int i = 0; i < 120; ++i) expected += "C:\\Old folder " + std::to_string(i) + ";";
  // Adding pieces also drops the empty piece and the second c:\dup, but the short spelling of the
  // folder stays.
  expected += "C:\\Dup;" + shortFolder + ";C:\\New;C:\\Second";
  EXPECT_EQ(GetEnvVar(path, false, false), expected);  // nothing of the old list lost
  EXPECT_EQ(LogText(), "[EnvVars]\r\n" + path + "=0,C:\\New;C:\\Second\r\n\r\n");
  // The rollback must bring back the exact old text, including the empty piece and the duplicate.
  actions->Rollback();
  EXPECT_EQ(GetEnvVar(path, false, false), old);
}

TEST_F(EnvPass, APathListThatAddsNothingLeavesTheVariableAlone) {
  const std::string path = Name("PATH");
  WriteParamString(EnvironmentKey(false), path, "C:\\A;;C:\\A");
  AddEnv(path, "c:\\a", TkyFlags{TkyFlag::add_path});
  ASSERT_TRUE(EnvVarsPass(ctx));
  // With nothing to add the list is not even tidied, and no action is recorded that a rollback
  // would have to undo.
  EXPECT_EQ(GetEnvVar(path, false, false), "C:\\A;;C:\\A");
  EXPECT_EQ(actions->Count(), 0);
}

TEST_F(EnvPass, TheBatchFileKeepsItsOtherLinesAndNoTemporaryFileStays) {
  const std::string bat = scratch.Write("autoexec.bat", "@ECHO OFF\r\nSET KYVAR=old\r\nPROMPT $P$G\r\n");
  // The name is found ignoring case, and the line is rewritten in place with the caller's
  // spelling.
  ASSERT_TRUE(SetBatchEnvVar(bat, "kyvar", "new"));
  EXPECT_EQ(scratch.Read("autoexec.bat"), "@ECHO OFF\r\nSET kyvar=new\r\nPROMPT $P$G\r\n");
  // An empty value removes the whole line rather than leaving an empty SET.
  ASSERT_TRUE(SetBatchEnvVar(bat, "KYVAR", ""));
  EXPECT_EQ(scratch.Read("autoexec.bat"), "@ECHO OFF\r\nPROMPT $P$G\r\n");
  ASSERT_TRUE(SetBatchEnvVar(scratch / "new.bat", "A", "1"));
  EXPECT_EQ(scratch.Read("new.bat"), "SET A=1\r\n");
  int bats = 0;
  WalkFolder(scratch.path(), "*.bat", nullptr, nullptr, false,
             [&](const std::string&, const DirEntry&, void*, bool&) { ++bats; }, nullptr);
  // These are autoexec.bat and new.bat.
  EXPECT_EQ(bats, 2);
}

}  // namespace
}  // namespace ky::test
