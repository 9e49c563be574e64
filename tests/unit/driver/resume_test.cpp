// Suspending a run: the state files, the resume copy and its registration, and the session end
// seen by the hidden main window.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "driver/engine.h"
#include "driver/mainwnd.h"
#include "driver/resume.h"
#include "driver/tempfolder.h"
#include "install/installactions.h"
#include "model/access.h"
#include "model/database.h"
#include "sys/fileutils.h"
#include "sys/process.h"
#include "sys/registry.h"
#include "sys/win.h"

namespace ky {
namespace {

// Reads raw bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// The RunOnce values whose names start with "ky".
std::set<std::string> ResumeValues() {
  std::set<std::string> names;
  HKEY key;
  // A nonzero result means the key could not be opened, and the empty set then stands for no
  // values.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, KEY_READ, &key))
    return names;
  char name[256];
  for (DWORD i = 0;; ++i) {
    // The call overwrites size with the length of the name found, so the full buffer size has to
    // be restored before each step.
    DWORD size = sizeof name;
    if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (std::string(name).rfind("ky", 0) == 0) names.insert(name);
  }
  RegCloseKey(key);
  return names;
}

// Gives each test its own work folder, engine and database, and removes the RunOnce values and
// program copies the test added. The registry and the temporary folder are the user's real ones,
// so the values present at the start are remembered and left untouched.
class Resume : public ::testing::Test {
protected:
  void SetUp() override {
    TEngine& e = engine;
    const std::string temp = UserTempFolder();
    e.workFolder = NormalPath(temp + UniqueName(temp, "w", "", true));
    CreateFolder(e.workFolder);
    e.setupFile = "C:\\My Setups\\Demo Setup.exe";
    e.stopFlag = e.endSessionStop = e.resuming = false;
    WriteAll(e.workFolder + "Resume.exe", "MZ resume program");
    db->Packages->AddNew<TkyPackage>()->Main = true;
    // Taken before the test body runs, because a value missing from this set counts as the test's
    // own and is deleted at the end.
    valuesBefore = ResumeValues();
    // The stop of waiting programs is not held in the engine object, so a fresh engine does not
    // clear it; it is reset before and after each test.
    ResumeWaitingForPrograms();
  }
  void TearDown() override {
    TEngine& e = engine;
    // The loop walks a set read beforehand, so deleting registry values inside it does not disturb
    // the iteration.
    for (const std::string& name : ResumeValues())
      if (!valuesBefore.count(name)) {
        // The command has to be read before its value is deleted, as it is the only record here of
        // where the copy lies.
        const std::string command = ReadParam(kRunOnceKey, name, "");
        // Takes the path between the first two quotes: in "C:\a.exe" /resume the closing quote is
        // at index 9, so 8 characters are taken from index 1.
        DeleteFile(command.substr(1, command.find('"', 1) - 1));
        DeleteParam(kRunOnceKey, name);
      }
    ClearFolder(e.workFolder, "*.*", true, true);
    e.stopFlag = e.endSessionStop = e.resuming = false;
    engine.Actions().Clear();
    ResumeWaitingForPrograms();
  }
  // The difference from the starting set, so values left by other programs or earlier runs do not
  // affect the counts.
  std::set<std::string> NewValues() {
    std::set<std::string> out;
    for (const std::string& name : ResumeValues())
      if (!valuesBefore.count(name)) out.insert(name);
    return out;
  }

  TEngine engine;  // the test's own engine context
  std::unique_ptr<TkyMainDatabase> db = TkyMainDatabase::Create();
  std::set<std::string> valuesBefore;
};

TEST_F(Resume, SavedStateIsLoadedBackWithThePasswordSealed) {
  db->Password = "open sesame";
  SetVariable(db.get(), "InstallPath", "C:\\Program Files\\Demo");
  engine.Actions().AddAction<TInstallFolder>("core")->Folder = "C:\\Program Files\\Demo";
  // Saving also raises stopFlag, the flag that later makes FinishRun register a resume.
  SaveRunState(engine, db.get(), isRunAppAfterInstall, "core,2");
  EXPECT_TRUE(engine.stopFlag);
  for (const char* name : {"MainDB", "InstallActions", "UninstallData", "RemoveFeatList"})
    EXPECT_TRUE(FileExists(engine.workFolder + name)) << name;
  // The password must not be readable in the file, yet must come back unchanged from the load
  // below.
  EXPECT_EQ(ReadAll(engine.workFolder + "MainDB").find("open sesame"), std::string::npos);
  EXPECT_TRUE(HoldsRunState(engine.workFolder));

  // Emptied so that the single action counted at the end can only have come from the saved file.
  engine.Actions().Clear();
  auto loaded = TkyMainDatabase::Create();
  // The folder is passed without its trailing backslash here and with it in the session end test;
  // both forms must load.
  ASSERT_TRUE(LoadRunState(engine, loaded.get(), RemoveBackslash(engine.workFolder)));
  EXPECT_EQ(loaded->InstallState, isRunAppAfterInstall);
  EXPECT_EQ(loaded->InstallStateData, "core,2");
  EXPECT_EQ(loaded->Password, "open sesame");
  EXPECT_EQ(GetVariable(loaded.get(), "InstallPath", ""), "C:\\Program Files\\Demo");
  EXPECT_EQ(engine.Actions().Count(), 1);
}

// The work folder already holds Resume.exe, so a folder that merely exists and has files in it is
// not enough.
TEST_F(Resume, AFolderWithoutStateFilesIsNotARunsFolder) {
  EXPECT_FALSE(HoldsRunState(engine.workFolder));
  auto loaded = TkyMainDatabase::Create();
  EXPECT_FALSE(LoadRunState(engine, loaded.get(), engine.workFolder));
}

TEST_F(Resume, ARunThatWasNotSuspendedRegistersNothing) {
  // With stopFlag down FinishRun still succeeds; it just leaves RunOnce alone.
  ASSERT_TRUE(FinishRun(engine));
  EXPECT_TRUE(NewValues().empty());
}

TEST_F(Resume, TwoSuspensionsRegisterTwoCopiesUnderTwoNames) {
  // The flag alone is enough to trigger registration; no state files are written in this test.
  engine.stopFlag = true;
  ASSERT_TRUE(FinishRun(engine));
  ASSERT_TRUE(FinishRun(engine));
  const std::set<std::string> names = NewValues();
  ASSERT_EQ(names.size(), 2u);
  std::set<std::string> copies;
  for (const std::string& name : names) {
    // Ensures something follows "ky", because the digit search below would also find nothing wrong
    // in an empty rest.
    ASSERT_GT(name.size(), 2u);
    EXPECT_EQ(name.find_first_not_of("0123456789", 2), std::string::npos) << name;
    const std::string command = ReadParam(kRunOnceKey, name, "");
    ASSERT_EQ(command.front(), '"') << command;
    const std::string copy = command.substr(1, command.find('"', 1) - 1);
    EXPECT_EQ(command, ResumeCommandLine(copy, engine.workFolder, "C:\\My Setups\\Demo Setup.exe"));
    // Spelled out literally as well, so a change to ResumeCommandLine cannot pass by altering both
    // sides. The work folder loses its trailing backslash, which would otherwise stand right
    // before a closing quote and could escape it when the command line is parsed.
    EXPECT_EQ(command, "\"" + copy + "\" /resume:\"" + RemoveBackslash(engine.workFolder) +
                           "\" /exename:\"C:\\My Setups\\Demo Setup.exe\"");
    EXPECT_TRUE(IsResumeCopy(copy)) << copy;
    EXPECT_EQ(ReadAll(copy), "MZ resume program");
    // A set, so two registrations pointing at one file would leave a single entry and fail the
    // final count.
    copies.insert(copy);
  }
  EXPECT_EQ(copies.size(), 2u);
}

// The accepted names are "ky", six more characters and ".exe", in either case, directly in the
// temporary folder. "kyAB12C.exe" has only five characters after the prefix, and the "sub" path is
// one level too deep.
TEST_F(Resume, OnlyACopyInTheTemporaryFolderIsAResumeCopy) {
  const std::string temp = UserTempFolder();
  EXPECT_TRUE(IsResumeCopy(temp + "kyAB12CD.exe"));
  EXPECT_TRUE(IsResumeCopy(temp + "KY0000V0.EXE"));
  EXPECT_FALSE(IsResumeCopy("C:\\pkg\\kyAB12CD.exe"));
  EXPECT_FALSE(IsResumeCopy(temp + "setup.exe"));
  EXPECT_FALSE(IsResumeCopy(temp + "kyAB12C.exe"));
  EXPECT_FALSE(IsResumeCopy(temp + "sub\\kyAB12CD.exe"));
}

// The session end while a program waits, and every case that saves nothing.
TEST_F(Resume, TheSessionEndSavesOnlyWhileAResumablePhaseRuns) {
  // One situation at the moment of the session end; saves is the expected outcome for the state
  // file, the flags and the Reboot variable alike.
  struct Case {
    const char* what;
    TkyInstallState state;
    bool noReboot, resuming, alreadyStopped;
    bool saves;
  };
  const Case cases[] = {
      {"a run-app waits", isRunAppBeforeInstall, false, false, false, true},
      {"no resumable phase", isUnknown, false, false, false, false},
      {"NoReboot", isRunAppBeforeInstall, true, false, false, false},
      {"still resuming", isRunAppAfterInstall, false, true, false, false},
      {"already saved for this session end", isRunAppBeforeDialogs, false, false, true, false},
  };
  void* icon = nullptr;
  MainWindowHooks hooks;
  // One window serves all the cases. The handler is assigned to hooks afterwards and must still be
  // called, so hooks has to outlive the window.
  void* window = CreateMainWindow(icon, hooks);
  ASSERT_NE(window, nullptr);
  for (const Case& c : cases) {
    TEngine& e = engine;
    // Removes the MainDB saved by the first case; otherwise its presence would look like a save in
    // the later ones.
    ClearFolder(e.workFolder, "Main*", false, false);
    e.stopFlag = false;
    e.resuming = c.resuming;
    // Preset to true in the last case, where a second query must not save again even though the
    // phase is resumable.
    e.endSessionStop = c.alreadyStopped;
    ResumeWaitingForPrograms();
    db->InstallState = c.state;
    db->InstallStateData = "core,0";
    SetVariableBool(db.get(), "NoReboot", c.noReboot);
    SetVariableBool(db.get(), "Reboot", false);
    TkyMainDatabase* d = db.get();
    // Assigned before the message is sent, because SendMessageA runs the handler before it
    // returns.
    hooks.onQueryEndSession = [this, d] { OnQueryEndSession(engine, d); };
    EXPECT_EQ(SendMessageA(static_cast<HWND>(window), WM_QUERYENDSESSION, 0, 0), 0) << c.what;  // always refused
    EXPECT_EQ(FileExists(e.workFolder + "MainDB"), c.saves) << c.what;
    EXPECT_EQ(e.stopFlag, c.saves) << c.what;
    EXPECT_EQ(GetVariableBool(db.get(), "Reboot", false), c.saves) << c.what;
    // A save also stops the waiting for programs, so the waiting run can come to its end; a case
    // that saves nothing must leave the waiting as it was.
    EXPECT_EQ(WaitingForProgramsStopped(), c.saves) << c.what;
    if (c.saves) {
      EXPECT_TRUE(e.endSessionStop);
      // Loads into a fresh database to show that the phase and its data were written, not just
      // that the file exists.
      auto loaded = TkyMainDatabase::Create();
      ASSERT_TRUE(LoadRunState(engine, loaded.get(), e.workFolder));
      EXPECT_EQ(loaded->InstallState, c.state);
      EXPECT_EQ(loaded->InstallStateData, "core,0");
    }
  }
  DestroyMainWindow(window);
}

}  // namespace
}  // namespace ky
