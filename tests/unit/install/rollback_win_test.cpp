// Install actions on the real system under Wine: files in a scratch folder, registry values
// under HKCU\Software\KyInstallTest, INI files through the INI cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "expr/ky_evaluator.h"
#include "install/installactions.h"
#include "install/installlog.h"
#include "install/installsystem.h"
#include "install/rollback.h"
#include "model/access.h"
#include "model/database.h"
#include "sys/faults.h"
#include "sys/fileinfo.h"
#include "sys/inicache.h"
#include "sys/registry.h"
#include "sys/scratch.h"

namespace ky::test {
namespace {

// The tests here run install actions against real files, registry values and INI entries, then
// check what Rollback gives back. The WinRollback fixture wires a database, a Windows install
// system, a log and the action list together over one scratch folder and this registry key. A test
// usually records an action first and then makes the change itself, as the installer would. Take
// captures the state before and after, so that whatever is lost, altered or left behind shows up
// as a map entry.
constexpr const char* kRoot = "HKCU\\Software\\KyInstallTest";

// Every file and folder below a folder with its content, and every value of a key with its
// type and bytes: what a rollback must give back.
struct Snapshot {
  // The keys begin with "file ", "dir ", "key " or "value ", so the four kinds share one map
  // without clashing. Paths are put in upper case, since Windows treats names that differ only in
  // case as the same file.
  std::map<std::string, std::string> entries;
  bool operator==(const Snapshot&) const = default;
};

// Only the keys and value names passed in are looked at; the registry is not walked. A test must
// therefore list each key and value it expects to appear or vanish.
Snapshot Take(const std::string& folder, const std::vector<std::string>& keys,
              const std::vector<std::string>& names) {
  Snapshot s;
  WalkFolder(folder, "*", nullptr, nullptr, true,
             [&](const std::string& p, const DirEntry&, void*, bool&) {
               std::string content;
               LoadFile(p, content);
               s.entries["file " + UpperCase(p)] = content;
             },
             [&](const std::string& p, const DirEntry&, void*, bool&) { s.entries["dir " + UpperCase(p)] = ""; });
  for (const auto& key : keys) {
    // A missing key adds no entry, so a key that exists only in the later snapshot is seen as left
    // behind.
    if (!KeyExists(key)) continue;
    s.entries["key " + key] = "";
    for (const auto& name : names) {
      std::vector<uint8_t> data;
      if (!ParamExists(key, name)) continue;
      ReadParamBinary(key, name, data);
      // The type goes in front of the bytes, so a value restored with the right bytes but the
      // wrong type still differs.
      s.entries["value " + key + "|" + name] =
          std::to_string(GetParamType(key, name)) + ":" + std::string(data.begin(), data.end());
    }
  }
  return s;
}

class WinRollback : public ::testing::Test {
protected:
  // The key is deleted here as well as in the destructor, so values left by an aborted run cannot
  // get into the first snapshot. The backup folder is created inside the scratch folder before any
  // action may need it.
  WinRollback() {
    DeleteKey(kRoot, true);
    db->SetEvaluator(&evaluator);
    db->TempBackupPath = scratch / "bak\\";
    CreateFolder(db->TempBackupPath);
    SetVariable(db.get(), "InstallMode", "0");
    log.SetDatabase(db.get());
    actions->Attach(db.get(), system.get(), &log);
  }
  // This body runs before the members are destroyed, so the cache lets go of its INI files while
  // the scratch folder still exists. The environment value lies outside kRoot and needs its own
  // deletion.
  ~WinRollback() override {
    cache.ReleaseAll();
    DeleteKey(kRoot, true);
    DeleteParam("HKCU\\Environment", "KYINSTALLTEST");
  }

  // The order of the members matters, because they are destroyed in reverse. The database is given
  // a pointer to the evaluator, the system uses the cache and its callbacks push into calls, the
  // log refers to the system, and the actions are attached to database, system and log. Each one
  // therefore comes after what it uses.
  TkyEvaluator evaluator;
  std::unique_ptr<TkyMainDatabase> db = TkyMainDatabase::Create();
  ScratchFolder scratch;
  std::vector<std::string> calls;
  // The Windows system with a registration that records what it is asked to do.
  TIniCache cache;
  std::unique_ptr<TInstallSystem> system = CreateWindowsInstallSystem(
      cache, {[this](const std::string& f) {
         calls.push_back("register:" + ExtractFileName(f));
         return true;
       },
       [this](const std::string& f) {
         calls.push_back("unregister:" + ExtractFileName(f));
         return true;
       }});
  TInstallLog log{*system};
  std::unique_ptr<TInstallActions> actions = TInstallActions::Create();
};

TEST_F(WinRollback, ARecordedRunRolledBackLeavesFilesRegistryAndIniFilesAsBefore) {
  const std::string old = scratch.Write("old.dll", "old server");
  const std::string ini = scratch.Write("app.ini", "[S]\r\na=1\r\n\r\n");
  const std::string vendor = std::string(kRoot) + "\\Vendor";
  // One value of each kind, all overwritten later with a plain string, so the rollback has to
  // restore types as well as data.
  WriteParamString(vendor, "sz", "text");
  WriteParamExpandString(vendor, "expand", "%SystemRoot%\\x");
  WriteParamHex(vendor, "bin", "0A0B");
  WriteParamInt(vendor, "dword", 42);
  WriteParamMulti(vendor, "multi", {"l1", "l2"});
  WriteParamString("HKCU\\Environment", "KYINSTALLTEST", "before");
  // The two App keys do not exist yet. They are listed so that the later snapshot notices them if
  // the rollback leaves them. The empty name is the default value of a key.
  const std::vector<std::string> keys = {vendor, vendor + "\\App", vendor + "\\App\\Sub"};
  const std::vector<std::string> names = {"sz", "expand", "bin", "dword", "multi", ""};
  const std::string app = scratch / "App";
  // The backup folder is part of this snapshot, so a backup file still there after the rollback
  // also counts as left behind.
  const Snapshot before = Take(scratch.path(), keys, names);
  const std::string environmentBefore = ReadParam("HKCU\\Environment", "KYINSTALLTEST", "");

  // the log file, a new file in new folders, an existing server replaced
  log.SetPath(app + "\\install.log");
  // The folder and the log file are recorded before logging is switched on. Because they are
  // actions too, the rollback can remove the log and then the folder that holds it.
  actions->ForceFolders(app, true, "");
  actions->AddFileAction(log.Path(), TkyFlags{TkyFlag::dont_log}, "", false);
  log.EnableLog();
  actions->ForceFolders(app + "\\Bin\\Deep\\", true, "Core");
  actions->AddFileAction(app + "\\Bin\\Deep\\new.exe", {}, "Core", true);
  SaveFile(app + "\\Bin\\Deep\\new.exe", "new");
  // Recording the action already moves the old file away: its path is free and its content sits in
  // the backup. The save below therefore writes a new file and does not touch the old content.
  TInstallFile* replaced = actions->AddFileAction(old, TkyFlags{TkyFlag::reg_server}, "Core", true);
  EXPECT_FALSE(FileExists(old));
  ASSERT_TRUE(FileExists(replaced->BackupFileName));
  SaveFile(old, "new server");
  // registry values overwritten with another type, a value in new keys
  for (const char* name : {"sz", "expand", "bin", "dword", "multi"}) {
    // The call is not given the old value, so it must come before the write; afterwards the old
    // type and data could no longer be read.
    actions->AddRegAction(vendor, name, true, "Core");
    WriteParamString(vendor, name, "changed");
  }
  actions->ForceKeys(vendor + "\\App\\Sub\\", true, "Core");
  actions->AddRegAction(vendor + "\\App\\Sub", "", true, "Core");
  WriteParamInt(vendor + "\\App\\Sub", "", 1);
  // INI entries in an existing and a new file
  actions->AddFileAction(ini, TkyFlags{TkyFlag::dont_log}, "Core", false);
  // Here the entry can be written before it is recorded, because the old value "1" is passed in.
  // For the new file below the old value is the empty string.
  cache.WriteString(ini, "S", "a", "2");
  actions->AddIniAction(ini, "S", "a", "1", true, "Core");
  actions->AddFileAction(app + "\\new.ini", {}, "Core", false);
  cache.WriteString(app + "\\new.ini", "X", "y", "z");
  actions->AddIniAction(app + "\\new.ini", "X", "y", "", true, "Core");
  // a user environment variable
  actions->AddEnvVarAction("KYINSTALLTEST", "after", environmentBefore, false, false, true);
  system->SetEnvVar("KYINSTALLTEST", "after", false);

  actions->WriteLog();
  // INI changes and the log go through the cache. Releasing it first makes the next snapshot read
  // what is really on disk.
  cache.ReleaseAll();
  // Without this check the test could pass even if none of the changes above had happened.
  ASSERT_NE(Take(scratch.path(), keys, names), before);

  actions->Rollback();

  EXPECT_EQ(actions->Count(), 0);
  const Snapshot after = Take(scratch.path(), keys, names);
  // The entries are compared one by one instead of with ==, so a failure names the file or value.
  // This loop finds what is lost or altered, the next one what is extra.
  for (const auto& [k, v] : before.entries) {
    auto it = after.entries.find(k);
    EXPECT_TRUE(it != after.entries.end() && it->second == v) << k;
  }
  for (const auto& [k, v] : after.entries) EXPECT_TRUE(before.entries.count(k)) << "left behind: " << k;
  EXPECT_EQ(ReadParam("HKCU\\Environment", "KYINSTALLTEST", ""), environmentBefore);
  // the old server unregistered before it was replaced; at rollback the new one unregistered and
  // the restored one registered again
  EXPECT_EQ(calls, (std::vector<std::string>{"unregister:old.dll", "unregister:old.dll", "register:old.dll"}));
}

TEST_F(WinRollback, TheLogFileGetsItsRecordsInOrderThroughTheIniCache) {
  const std::string file = scratch / "install.log";
  log.SetPath(file);
  log.EnableLog();
  // These actions only describe C:\App and its file; the test checks their log records, not the
  // disk.
  actions->AddAction<TInstallFolder>("Core")->Folder = "C:\\App";
  actions->AddAction<TInstallFile>("Core")->FileName = "C:\\App\\a.txt";
  actions->AddAction<TInstallFile>("Core")->FileName = "C:\\App\\a.txt";  // appended in a first installation
  TInstallReg* reg = actions->AddAction<TInstallReg>("Core");
  reg->Key = "HKLM\\SOFTWARE\\Demo";
  reg->Param = "V";
  // The feature is logged after the actions were added, yet its section comes first in the
  // expected text.
  actions->LogInstalledFeature("Main");
  actions->WriteLog();
  cache.Release(file);
  std::string text;
  ASSERT_TRUE(LoadFile(file, text));
  // Each kind of action has its own section, prefixed with the component name. The file added
  // twice stays as two lines, and the value name V follows its key in single quotes.
  EXPECT_EQ(text,
            "[InstalledFeature]\r\nMain=\r\n\r\n"
            "[Core.CreateDirs]\r\nC:\\App=\r\n\r\n"
            "[Core.CopyFiles]\r\nC:\\App\\a.txt=\r\nC:\\App\\a.txt=\r\n\r\n"
            "[Core.AddReg]\r\nHKLM\\SOFTWARE\\Demo\\'V'=\r\n\r\n");
}

TEST_F(WinRollback, AFileInUseWaitsInAKyTemporaryFileAndOnlyThatIsRemoved) {
  const std::string busy = scratch.Write("busy.dll", "old");
  std::string tmp;
  {
    // The planned fault makes deleting busy.dll fail, which stands for a file in use. The plan
    // ends with this block, before Rollback has to delete files itself.
    FaultPlan plan;
    plan.FailOn(FaultPoint::FileDelete, busy);
    TInstallFile* f = actions->AddFileAction(busy, {}, "Core", true);
    ASSERT_TRUE(f->InUse);
    // The name is copied because Rollback empties the action list, and the test still needs the
    // path afterwards.
    tmp = f->TmpFileName;
  }
  // The waiting file lies in the same folder as the busy one, and its name starts with "ky".
  EXPECT_TRUE(SameText(ExtractFilePath(tmp), scratch.path()));
  EXPECT_TRUE(SameText(ExtractFileName(tmp).substr(0, 2), "ky"));
  EXPECT_TRUE(FileExists(tmp));
  EXPECT_EQ(GetVariable(db.get(), "Reboot", ""), "1");
  actions->Rollback();
  EXPECT_FALSE(FileExists(tmp));
  EXPECT_EQ(scratch.Read("busy.dll"), "old");
}

TEST_F(WinRollback, ManyFilesReplacedAtOnceEachKeepTheirOwnBackup) {
  // A repair replaces every file in quick succession: the backups must not share a name, or
  // a rollback would give one file another's content; nor may one be a name already taken in
  // the backup folder.
  // Enough files for the backups to spill over into subfolders of the backup folder.
  constexpr int kFiles = 450;
  // A name the system itself would hand out is occupied by a foreign file, so the backups have to
  // go round it.
  const std::string taken = db->TempBackupPath + system->UniqueName(db->TempBackupPath);
  SaveFile(taken, "not a backup");
  std::vector<std::string> backups;
  for (int i = 0; i < kFiles; ++i) {
    const std::string file = scratch.Write("f" + std::to_string(i) + ".txt", "old " + std::to_string(i));
    TInstallFile* f = actions->AddFileAction(file, {}, "Core", true);
    ASSERT_FALSE(f->InUse);
    ASSERT_TRUE(FileExists(f->BackupFileName)) << f->BackupFileName;
    EXPECT_FALSE(SameText(f->BackupFileName, taken));
    const std::string name = ExtractFileName(f->BackupFileName);
    EXPECT_EQ(name.size(), 8u);
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUV"), std::string::npos) << name;
    // Upper case makes names that differ only in case equal, as they are to Windows.
    backups.push_back(UpperCase(f->BackupFileName));
    SaveFile(file, "new");
  }
  // This must be checked before the sort, while front is still the first backup made and back the
  // last. The first lies directly in the backup folder, the last in a subfolder.
  EXPECT_TRUE(SameText(ExtractFilePath(backups.front()), db->TempBackupPath));
  EXPECT_FALSE(SameText(ExtractFilePath(backups.back()), db->TempBackupPath));
  std::sort(backups.begin(), backups.end());
  // After sorting, equal names are neighbours, so finding no equal pair proves that all 450 names
  // differ.
  EXPECT_EQ(std::adjacent_find(backups.begin(), backups.end()), backups.end());
  actions->Rollback();
  // Each file had its own text, so a mixed-up backup would show: f7.txt must read "old 7" again.
  for (int i = 0; i < kFiles; ++i) EXPECT_EQ(scratch.Read("f" + std::to_string(i) + ".txt"), "old " + std::to_string(i));
  std::string text;
  ASSERT_TRUE(LoadFile(taken, text));
  EXPECT_EQ(text, "not a backup");
}

TEST_F(WinRollback, KeysCreatedForAValueAreRemovedDeepestFirstButNotWithForeignSubkeys) {
  actions->ForceKeys(std::string(kRoot) + "\\A\\B\\C", true, "Core");
  // The fixture deleted kRoot, so four keys were missing and each got its own action: kRoot, A, B
  // and C.
  ASSERT_EQ(actions->Count(), 4);
  // This key is written without an action, so the rollback has no record of it. C and B can go,
  // but A and kRoot must stay because Foreign lies below them.
  WriteParamString(std::string(kRoot) + "\\A\\Foreign", "x", "y");
  actions->Rollback();
  EXPECT_FALSE(KeyExists(std::string(kRoot) + "\\A\\B"));
  EXPECT_TRUE(KeyExists(std::string(kRoot) + "\\A\\Foreign"));
}

TEST_F(WinRollback, AFailedFirstInstallationRemovesItsUninstallEntriesUnderBothRoots) {
  const std::string tail = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KyInstallTestApp";
  SetVariable(db.get(), "AppID", "KyInstallTestApp");
  // The extra subkey under HKLM checks that the entry is removed with everything below it.
  WriteParamString("HKLM" + tail + "\\Sub", "x", "y");
  WriteParamString("HKCU" + tail, "x", "y");
  ASSERT_TRUE(KeyExists("HKLM" + tail + "\\Sub"));
  ASSERT_TRUE(KeyExists("HKCU" + tail));
  actions->ForceFolders(scratch / "App", true, "");
  int sent = 0;
  TRollbackEvents events;
  // The comma expression counts the call and then returns 0.
  events.SendRollback = [&] { return ++sent, 0; };
  RollbackFailedRun(db.get(), *actions, true, events);
  EXPECT_EQ(sent, 1);
  EXPECT_FALSE(KeyExists("HKLM" + tail));
  EXPECT_FALSE(KeyExists("HKCU" + tail));
  EXPECT_FALSE(FolderExists(scratch / "App"));
  // The shared parent key must survive; only the application's own entry below it may go.
  EXPECT_TRUE(KeyExists("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
}

}  // namespace
}  // namespace ky::test
