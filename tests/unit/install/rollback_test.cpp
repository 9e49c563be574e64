/*
 * Runs recorded install actions against a fake system and checks that undoing them puts its files,
 * folders, registry and environment back. Tests typically record an action on the shared actions
 * list, make the matching change through sys, then call Rollback, which works from the last entry
 * to the first and leaves the list empty. File and registry actions are recorded before the
 * change, because recording saves the old content; INI actions are given the old value instead.
 * Parameterised tests cover files rewritten in place and RollbackFailedRun, which decides from
 * mode, AppID and event callbacks what a failed run gives back.
 */
#include <gtest/gtest.h>

#include "install/changes.h"
#include "install/install_fixture.h"
#include "install/rollback.h"

namespace ky::test {
namespace {

class Rollback : public InstallFixture {};

constexpr const char* kVendor = "HKLM\\SOFTWARE\\Vendor";

// A machine with an old file, an INI file and registry values of every restorable type.
void Populate(FakeSystem& sys) {
  sys.AddFile("C:\\Program Files\\Shared\\old.dll", "old server");
  sys.AddFile("C:\\WINDOWS\\app.ini", "[S]\r\na=1\r\n\r\n");
  // The number is the Windows registry type: 1 REG_SZ, 2 REG_EXPAND_SZ, 3 REG_BINARY, 4 REG_DWORD,
  // 7 REG_MULTI_SZ. Data is held as text, so bytes are written as hex digits and a multi-string as
  // lines.
  sys.SetValue(kVendor, "sz", 1, "text");
  sys.SetValue(kVendor, "expand", 2, "%SystemRoot%\\x");
  sys.SetValue(kVendor, "bin", 3, "0A0B");
  sys.SetValue(kVendor, "dword", 4, "42");
  sys.SetValue(kVendor, "multi", 7, "l1\r\nl2");
  sys.SetEnvVar("PATH", "C:\\bin", true);
}

TEST_F(Rollback, ARecordedRunRolledBackLeavesTheMachineAsBefore) {
  Populate(sys);
  const FakeSystem::State before = sys.s;
  StartLog();

  // files: a new one in new folders, and an existing server replaced
  actions->ForceFolders("C:\\Program Files\\App\\Bin\\Deep\\", true, "Core");
  actions->AddFileAction("C:\\Program Files\\App\\Bin\\Deep\\new.exe", {}, "Core", true);
  sys.AddFile("C:\\Program Files\\App\\Bin\\Deep\\new.exe", "new");
  // The final true prepares the path for a new file: the old one is saved under BackupFileName and
  // then taken away, so the new content can be put there.
  TInstallFile* replaced =
      actions->AddFileAction("C:\\Program Files\\Shared\\old.dll", TkyFlags{TkyFlag::reg_server}, "Core", true);
  EXPECT_FALSE(sys.FileExists("C:\\Program Files\\Shared\\old.dll"));
  EXPECT_EQ(sys.Content(replaced->BackupFileName), "old server");
  sys.AddFile("C:\\Program Files\\Shared\\old.dll", "new server");

  // registry: every old value overwritten with another type, and a value in new keys
  for (const char* name : {"sz", "expand", "bin", "dword", "multi"}) {
    // Must run before the write, since the old type and data are read from the registry at this
    // moment; afterwards only the changed string would be found.
    actions->AddRegAction(kVendor, name, true, "Core");
    sys.WriteParam(kVendor, name, 1, "changed");
  }
  actions->ForceKeys("HKLM\\SOFTWARE\\Vendor\\App\\Sub\\", true, "Core");
  actions->AddRegAction("HKLM\\SOFTWARE\\Vendor\\App\\Sub", "", true, "Core");
  sys.WriteParam("HKLM\\SOFTWARE\\Vendor\\App\\Sub", "", 4, "1");

  // an INI entry changed and one added to an existing file, one in a new file
  actions->AddFileAction("C:\\WINDOWS\\app.ini", TkyFlags{TkyFlag::dont_log}, "Core", false);
  sys.IniWrite("C:\\WINDOWS\\app.ini", "S", "a", "2", false);
  // The old value is passed in because the entry has already been changed: 1 for a, and an empty
  // string below for b, which had none.
  actions->AddIniAction("C:\\WINDOWS\\app.ini", "S", "a", "1", true, "Core");
  sys.IniWrite("C:\\WINDOWS\\app.ini", "S", "b", "3", false);
  actions->AddIniAction("C:\\WINDOWS\\app.ini", "S", "b", "", true, "Core");
  actions->AddFileAction("C:\\Program Files\\App\\new.ini", {}, "Core", false);
  sys.IniWrite("C:\\Program Files\\App\\new.ini", "X", "y", "z", false);
  actions->AddIniAction("C:\\Program Files\\App\\new.ini", "X", "y", "", true, "Core");

  // environment: a path list extended, a user variable created
  actions->AddEnvVarAction("PATH", "C:\\App", "C:\\bin", true, true, true);
  sys.SetEnvVar("PATH", "C:\\bin;C:\\App", true);
  actions->AddEnvVarAction("APPHOME", "C:\\App", "", false, false, true);
  sys.SetEnvVar("APPHOME", "C:\\App", false);

  actions->WriteLog();
  // INI writes sit in a cache until released, so this puts them into the files and the rollback
  // starts from what a finished run leaves on disk.
  sys.IniReleaseAll();
  ASSERT_NE(sys.s, before);
  sys.calls.clear();

  actions->Rollback();

  EXPECT_EQ(actions->Count(), 0);
  EXPECT_EQ(sys.s.files, before.files);
  EXPECT_EQ(sys.s.folders, before.folders);
  EXPECT_EQ(sys.s.registry, before.registry);
  EXPECT_EQ(sys.s.environment, before.environment);
  EXPECT_TRUE(sys.messages.empty());
  // the replaced server: unregistered, then registered again once restored
  EXPECT_EQ(sys.calls, (std::vector<std::string>{"unregister:C:\\Program Files\\Shared\\old.dll",
                                                 "register:C:\\Program Files\\Shared\\old.dll"}));
}

TEST_F(Rollback, KeysAreRecordedTopDownAndRemovedFromTheDeepestUp) {
  sys.CreateKey("HKCU\\Software");
  actions->ForceKeys("HKCU\\Software\\A\\B\\C", true, "Core");
  ASSERT_EQ(actions->Count(), 3);
  EXPECT_EQ(actions->ItemAs<TInstallRegKey>(0)->Key, "HKCU\\Software\\A");
  EXPECT_EQ(actions->ItemAs<TInstallRegKey>(2)->Key, "HKCU\\Software\\A\\B\\C");
  // a foreign key below B keeps B and A (deletion is not recursive)
  sys.CreateKey("HKCU\\Software\\A\\B\\Foreign");
  // Works from the last entry back: C is empty and goes, B still holds Foreign and stays, and A
  // stays because of B.
  actions->Rollback();
  EXPECT_FALSE(sys.KeyExists("HKCU\\Software\\A\\B\\C"));
  EXPECT_TRUE(sys.KeyExists("HKCU\\Software\\A\\B\\Foreign"));
}

TEST_F(Rollback, FoldersWithForeignFilesSurvive) {
  actions->ForceFolders("C:\\Program Files\\App\\Data\\Logs", true, "Core");
  ASSERT_EQ(actions->Count(), 3);
  EXPECT_EQ(actions->ItemAs<TInstallFolder>(0)->Folder, "C:\\Program Files\\App");
  sys.AddFile("C:\\Program Files\\App\\Data\\user.txt", "mine");
  actions->Rollback();
  EXPECT_FALSE(sys.FolderExists("C:\\Program Files\\App\\Data\\Logs"));
  EXPECT_TRUE(sys.FolderExists("C:\\Program Files\\App\\Data"));
  EXPECT_EQ(sys.Content("C:\\Program Files\\App\\Data\\user.txt"), "mine");
}

TEST_F(Rollback, RegistryKeyParentIgnoresBackslashesInQuotes) {
  // A backslash counts as a separator only outside quotes. For "a\b"\c the last one outside is
  // before c, so the quoted part stays whole in the parent; in the final case the single quote
  // inside double quotes does not end them. A bare root has no parent.
  struct Case {
    const char* path;
    bool has;
    const char* parent;
  } cases[] = {
      {"HKLM\\SOFTWARE\\X", true, "HKLM\\SOFTWARE"},
      {"HKLM", false, ""},
      {"HKCU\\Software\\'a\\b'", true, "HKCU\\Software"},
      {"HKCU\\Software\\\"a\\b\"\\c", true, "HKCU\\Software\\\"a\\b\""},
      {"HKCU\\Software\\\"a\\'b\"", true, "HKCU\\Software"},
  };
  for (const Case& c : cases) {
    std::string parent;
    EXPECT_EQ(RegistryParent(c.path, parent), c.has) << c.path;
    if (c.has) {
      EXPECT_EQ(parent, c.parent) << c.path;
    }
  }
}

TEST_F(Rollback, AFileInUseGetsATemporaryFileAndRollbackDeletesOnlyThat) {
  sys.AddFile("C:\\Program Files\\App\\busy.dll", "old");
  // Makes deleting the file fail, as for one in use. The fake's tables are keyed by U(path), so
  // the path must go through it here too.
  sys.failDelete.insert(FakeSystem::U("C:\\Program Files\\App\\busy.dll"));
  TInstallFile* f = actions->AddFileAction("C:\\Program Files\\App\\busy.dll", {}, "Core", true);
  EXPECT_TRUE(f->InUse);
  EXPECT_EQ(ExtractFilePath(f->TmpFileName), "C:\\Program Files\\App\\");
  EXPECT_EQ(ExtractFileName(f->TmpFileName).substr(0, 2), "ky");
  EXPECT_EQ(GetVariable(db.get(), "Reboot", ""), "1");
  // Paths are compared without regard to case, as Windows does, so a second item naming the same
  // file finds the existing action; an unknown path gives null.
  EXPECT_EQ(actions->FindFileAction("c:\\program files\\app\\BUSY.DLL"), f);
  EXPECT_EQ(actions->FindFileAction("C:\\Program Files\\App\\other.dll"), nullptr);
  sys.s.files[FakeSystem::U(f->TmpFileName)] = "new";

  actions->ScheduleReplacements();
  EXPECT_EQ(sys.restarts, (std::vector<std::string>{f->TmpFileName + ">C:\\Program Files\\App\\busy.dll"}));

  // Copied first, because the rollback empties the list that owns f.
  const std::string tmp = f->TmpFileName;
  actions->Rollback();
  EXPECT_FALSE(sys.FileExists(tmp));
  EXPECT_EQ(sys.Content("C:\\Program Files\\App\\busy.dll"), "old");
  EXPECT_TRUE(sys.messages.empty());
}

TEST_F(Rollback, ARemovedFileInUseIsDeletedAtTheRestartAndKeptByRollback) {
  sys.AddFile("C:\\Program Files\\App\\old.hlp", "old");
  sys.failDelete.insert(FakeSystem::U("C:\\Program Files\\App\\old.hlp"));
  TInstallFile* f = actions->AddRemovedFileAction("C:\\Program Files\\App\\old.hlp", {}, "Core");
  EXPECT_TRUE(f->InUse);
  // Nothing will take this file's place, so there is no waiting file; the restart entry below
  // therefore has an empty target after the > sign, which stands for deletion.
  EXPECT_TRUE(f->TmpFileName.empty());
  EXPECT_EQ(sys.s.files.size(), 2u);  // the file and its backup, no temporary file
  actions->ScheduleReplacements();
  EXPECT_EQ(sys.restarts, (std::vector<std::string>{"C:\\Program Files\\App\\old.hlp>"}));
  actions->Rollback();
  EXPECT_EQ(sys.Content("C:\\Program Files\\App\\old.hlp"), "old");
}

TEST_F(Rollback, FailuresAreReportedAndTheRollbackGoesOn) {
  sys.AddFile("C:\\Program Files\\App\\a.txt", "old a");
  sys.AddFile("C:\\Program Files\\App\\b.txt", "old b");
  // Recorded first and so undone last: its removal shows that the failures on b and a did not stop
  // the rollback.
  actions->ForceFolders("C:\\Program Files\\App\\New", true, "Core");
  TInstallFile* a = actions->AddFileAction("C:\\Program Files\\App\\a.txt", {}, "Core", true);
  TInstallFile* b = actions->AddFileAction("C:\\Program Files\\App\\b.txt", {}, "Core", true);
  sys.AddFile("C:\\Program Files\\App\\a.txt", "new a");
  sys.AddFile("C:\\Program Files\\App\\b.txt", "new b");
  const std::string backupB = b->BackupFileName;
  // b (undone first) is locked: neither deleted nor overwritten; a's backup cannot be copied back
  sys.failDelete.insert(FakeSystem::U("C:\\Program Files\\App\\b.txt"));
  // Copies are made to fail by their target path, so the backup itself can be read but not put
  // back.
  sys.failCopy.insert(FakeSystem::U("C:\\Program Files\\App\\b.txt"));
  sys.failCopy.insert(FakeSystem::U("C:\\Program Files\\App\\a.txt"));
  const std::string backupA = a->BackupFileName;

  actions->Rollback();

  // b is tried first and fails twice, at the deletion and at the copy. a can be deleted, so only
  // its copy is reported.
  EXPECT_EQ(sys.messages,
            (std::vector<std::string>{"Cannot delete C:\\Program Files\\App\\b.txt",
                                      "Cannot copy \"" + backupB + "\" to \"C:\\Program Files\\App\\b.txt\"",
                                      "Cannot copy \"" + backupA + "\" to \"C:\\Program Files\\App\\a.txt\""}));
  EXPECT_FALSE(sys.FileExists(backupA));
  EXPECT_FALSE(sys.FileExists(backupB));
  EXPECT_FALSE(sys.FolderExists("C:\\Program Files\\App\\New"));  // the earliest action still undone
  EXPECT_EQ(actions->Count(), 0);
}

TEST_F(Rollback, AFailedBackupLeavesTheOldFileInPlaceAndNoPartialCopy) {
  // The file is locked without sharing: it can be neither copied nor deleted. The new file
  // waits beside it for the restart, and a rollback must not delete the old one.
  sys.AddFile("C:\\Program Files\\App\\a.txt", "old");
  sys.failCopy.insert(FakeSystem::U(std::string(kBackup) + "BAK1"));
  TInstallFile* f = actions->AddFileAction("C:\\Program Files\\App\\a.txt", {}, "Core", true);
  EXPECT_TRUE(f->Existed);
  // An empty name records that there is no copy. The old file must then stay where it is, which
  // sends the new one to a temporary file as if the path were in use.
  EXPECT_TRUE(f->BackupFileName.empty());
  EXPECT_FALSE(sys.FileExists(std::string(kBackup) + "BAK1"));
  EXPECT_TRUE(f->InUse);
  ASSERT_FALSE(f->TmpFileName.empty());
  EXPECT_EQ(GetVariable(db.get(), "Reboot", ""), "1");
  EXPECT_EQ(sys.Content("C:\\Program Files\\App\\a.txt"), "old");  // not deleted: nothing to restore from
  sys.AddFile(f->TmpFileName, "new");
  const std::string tmp = f->TmpFileName;
  actions->Rollback();
  EXPECT_EQ(sys.Content("C:\\Program Files\\App\\a.txt"), "old");
  EXPECT_FALSE(sys.FileExists(tmp));

  // A file changed in place (no prepare) whose backup fails is kept by the rollback.
  sys.AddFile("C:\\Program Files\\App\\b.ini", "[S]\r\n");
  // Several candidate names are blocked, so that the backup fails whichever of them is next.
  for (const char* n : {"BAK2", "BAK3", "BAK4"}) sys.failCopy.insert(FakeSystem::U(std::string(kBackup) + n));
  TInstallFile* g = actions->AddFileAction("C:\\Program Files\\App\\b.ini", {}, "Core", false);
  // Without prepare the file is changed where it stands. With no backup to put back, undoing could
  // only delete the last copy, so the action is marked to be skipped.
  EXPECT_TRUE(g->DontRollback);
  actions->Rollback();
  EXPECT_TRUE(sys.FileExists("C:\\Program Files\\App\\b.ini"));
}

TEST_F(Rollback, DontRollbackActionsAreDroppedWithoutBeingUndone) {
  sys.AddFile("C:\\Program Files\\App\\kept.dll", "kept");
  TInstallFile* f = actions->AddAction<TInstallFile>("Core");
  f->FileName = "C:\\Program Files\\App\\kept.dll";
  f->Flags = TkyFlags{TkyFlag::reg_server};
  f->Log = false;
  f->DontRollback = true;
  actions->Rollback();
  EXPECT_EQ(actions->Count(), 0);
  EXPECT_EQ(sys.Content("C:\\Program Files\\App\\kept.dll"), "kept");
  EXPECT_TRUE(sys.calls.empty());
}

TEST_F(Rollback, ANewFontIsRemovedWithItsRegistryValues) {
  // The Fonts key differs between the Windows 9x and NT families, so the test runs once for each.
  for (bool win9x : {false, true}) {
    sys.win9x = win9x;
    sys.calls.clear();
    const std::string key = FontsKey(win9x);
    sys.SetValue(key, "Demo", 1, "demo.ttf");
    sys.SetValue(key, "Demo (TrueType)", 1, "demo.ttf");
    TInstallFile* f = actions->AddFileAction("C:\\WINDOWS\\Fonts\\demo.ttf", TkyFlags{TkyFlag::reg_font}, "Core", true);
    // Only the bare name is recorded, yet the rollback also has to remove the value with the
    // (TrueType) suffix.
    f->FontName = "Demo";
    sys.AddFile("C:\\WINDOWS\\Fonts\\demo.ttf", "font");
    actions->Rollback();
    EXPECT_FALSE(sys.FileExists("C:\\WINDOWS\\Fonts\\demo.ttf"));
    EXPECT_FALSE(sys.ParamExists(key, "Demo"));
    EXPECT_FALSE(sys.ParamExists(key, "Demo (TrueType)"));
    EXPECT_EQ(sys.calls, (std::vector<std::string>{"removefont:C:\\WINDOWS\\Fonts\\demo.ttf", "fontchange"}));
  }
}

TEST_F(Rollback, AReplacedFontIsRestoredAndAddedAgain) {
  const std::string key = FontsKey(false);
  // Registered before the action is recorded, so the value belongs to the old font and must
  // survive, unlike in the test above.
  sys.SetValue(key, "Demo (TrueType)", 1, "demo.ttf");
  sys.AddFile("C:\\WINDOWS\\Fonts\\demo.ttf", "old font");
  TInstallFile* f = actions->AddFileAction("C:\\WINDOWS\\Fonts\\demo.ttf", TkyFlags{TkyFlag::reg_font}, "Core", true);
  f->FontName = "Demo (TrueType)";
  sys.AddFile("C:\\WINDOWS\\Fonts\\demo.ttf", "new font");
  sys.calls.clear();
  actions->Rollback();
  EXPECT_EQ(sys.Content("C:\\WINDOWS\\Fonts\\demo.ttf"), "old font");
  EXPECT_TRUE(sys.ParamExists(key, "Demo (TrueType)"));  // the registration was the old font's
  EXPECT_EQ(sys.calls, (std::vector<std::string>{"addfont:C:\\WINDOWS\\Fonts\\demo.ttf", "fontchange"}));
}

TEST_F(Rollback, AnInstalledFileThatReplacedAnOpenIniFileGetsTheCachedContentBackedUp) {
  sys.AddFile("C:\\WINDOWS\\app.ini", "[S]\r\na=1\r\n\r\n");
  // The change exists only in the INI cache at this point. Recording the file action has to flush
  // and release it first: the backup would otherwise miss a=cached, and a later flush could
  // overwrite the installed file.
  sys.IniWrite("C:\\WINDOWS\\app.ini", "S", "a", "cached", false);
  TInstallFile* f = actions->AddFileAction("C:\\WINDOWS\\app.ini", {}, "Core", true);
  EXPECT_FALSE(sys.IniCached("C:\\WINDOWS\\app.ini"));
  EXPECT_EQ(sys.Content(f->BackupFileName), "[S]\r\na=cached\r\n\r\n");
}

// The end of a failed run, by mode, veto and DisableRollback.
// A file written again where it is (a repair): while it keeps its bytes only its times and
// attributes go back; replaced after all, or changed later by another pass, its old bytes come
// back too, with the times it had. The same after the list was saved and loaded (a resumed run).
struct InPlaceCase {
  const char* name;
  enum { Kept, Replaced, ChangedLater } how;
  bool resumed;
};

class InPlace : public InstallFixture, public ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(InPlace, RollbackGivesTheFileBackAsItWas) {
  const InPlaceCase& c = GetParam();
  const std::string path = "C:\\Program Files\\App\\data.ini";
  sys.AddFile(path, "[S]\r\nk=old\r\n");
  // Differs from the entry stamp below in each of its four fields, so a time or attribute the
  // rollback forgot fails the last comparison.
  const TFileStamp old{111, 222, 333, 0x20};
  sys.stamps[FakeSystem::U(path)] = old;
  const FakeSystem::State before = sys.s;
  const TFileStamp entry{444, 444, 444, 0x21};  // what the extraction gives the file

  TInstallFile* f = actions->AddInPlaceFileAction(path, {}, "Core");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->InPlace && f->Existed);
  EXPECT_TRUE(f->BackupFileName.empty());
  // Stamps are kept outside sys.s, so this covers content and folders, and the times need their
  // own check at the end.
  EXPECT_TRUE(sys.s == before) << "nothing is moved or copied for a file that may stay";
  sys.stamps[FakeSystem::U(path)] = entry;
  if (c.how == InPlaceCase::Replaced) {
    // Turns the in-place action into an ordinary replacement: only now is the old content backed
    // up and the path freed.
    actions->ReplaceInPlace(*f);
    EXPECT_FALSE(f->InPlace);
    EXPECT_FALSE(sys.FileExists(path)) << "prepared as any replaced file";
    sys.AddFile(path, "new");
  } else if (c.how == InPlaceCase::ChangedLater) {
    // Going through the changes object matters: it notices the in-place action on this path and
    // converts it before writing, so the old bytes are still there to save.
    TInstallChanges(*actions).WriteIniEntry(path, "S", "k", "new", "old", true, "Core");
    sys.IniReleaseAll();
    EXPECT_FALSE(f->InPlace);
    EXPECT_NE(sys.Content(path), before.files.at(FakeSystem::U(path)));
  }
  if (c.resumed) {
    // The loaded list must itself carry the old stamp and, where there is one, the backup name.
    // Attach supplies the database, system and log, which the saved text does not hold.
    auto loaded = TInstallActions::Create();
    loaded->LoadFromString(actions->SaveToString(TInstallActions::kRootName), TInstallActions::kRootName);
    loaded->Attach(db.get(), &sys, &log);
    loaded->Rollback();
  } else {
    actions->Rollback();
  }
  EXPECT_TRUE(sys.s.files == before.files);
  EXPECT_TRUE(sys.stamps[FakeSystem::U(path)] == old);
  EXPECT_TRUE(sys.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Rollback, InPlace,
                         ::testing::Values(InPlaceCase{"Kept", InPlaceCase::Kept, false},
                                           InPlaceCase{"Replaced", InPlaceCase::Replaced, false},
                                           InPlaceCase{"ChangedLater", InPlaceCase::ChangedLater, false},
                                           InPlaceCase{"KeptResumed", InPlaceCase::Kept, true},
                                           InPlaceCase{"ReplacedResumed", InPlaceCase::Replaced, true},
                                           InPlaceCase{"ChangedLaterResumed", InPlaceCase::ChangedLater, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailedRunCase {
  const char* name;
  bool allowed;
  // 0 installs, 1 uninstalls and 2 is maintenance, as the cases below use them; in mode 0 alone
  // the product's uninstall keys may be deleted.
  int mode;
  // What the SendRollback callback returns: 0 lets the rollback go on, 1 keeps the changes.
  int answer;
  bool undone;      // the recorded folder is gone
  bool productKeysGone;
  bool eventSent;
  bool installed = false;  // the product was installed before the run ("AppInstalled")
};

class FailedRun : public InstallFixture, public ::testing::WithParamInterface<FailedRunCase> {};

TEST_P(FailedRun, RollsBackAsTheModeAndThePluginsSay) {
  const FailedRunCase& c = GetParam();
  SetVariable(db.get(), "InstallMode", std::to_string(c.mode));
  SetVariable(db.get(), "AppID", "Demo");
  // Set so the test can see it reset to 0, which happens even where the rollback is disabled.
  SetVariable(db.get(), "Reboot", "1");
  SetVariable(db.get(), "AppInstalled", c.installed ? "1" : "0");
  const std::string hklm = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo";
  const std::string hkcu = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo";
  // The subkey means the uninstall entry can only go by a recursive deletion.
  sys.SetValue(hklm + "\\Sub", "x", 1, "y");
  sys.SetValue(hkcu, "x", 1, "y");
  sys.SetValue("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other", "x", 1, "y");
  actions->ForceFolders("C:\\Program Files\\App", true, "");
  // Left in the cache on purpose: an allowed rollback releases it, even if a plugin then keeps the
  // changes, while a disabled one does not touch it.
  sys.IniWrite("C:\\TEMP\\x.ini", "S", "k", "v", false);

  std::vector<std::string> seen;
  TRollbackEvents events;
  events.ShowStatus = [&] { seen.push_back("show"); };
  events.SendRollback = [&] {
    seen.push_back("rollback");
    return c.answer;
  };
  events.HideStatus = [&] { seen.push_back("hide"); };
  RollbackFailedRun(db.get(), *actions, c.allowed, events);

  EXPECT_EQ(GetVariable(db.get(), "Reboot", ""), "0");
  EXPECT_EQ(sys.IniCached("C:\\TEMP\\x.ini"), !c.allowed);
  EXPECT_EQ(!sys.FolderExists("C:\\Program Files\\App"), c.undone);
  EXPECT_EQ(!sys.KeyExists(hklm) && !sys.KeyExists(hkcu), c.productKeysGone);
  EXPECT_EQ(sys.KeyExists(hklm), !c.productKeysGone);
  EXPECT_TRUE(sys.KeyExists("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other"));
  // A disabled rollback sends nothing, an uninstallation just hide, and the other cases show,
  // rollback, hide in that order.
  std::vector<std::string> expected;
  if (c.allowed) {
    if (c.eventSent) expected = {"show", "rollback"};
    expected.push_back("hide");
  }
  EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedRun,
    ::testing::Values(FailedRunCase{"FirstInstallation", true, 0, 0, true, true, true},
                      // Another version installed over the product: its entry stays.
                      FailedRunCase{"OverAnInstalledProduct", true, 0, 0, true, false, true, true},
                      FailedRunCase{"DisableRollback", false, 0, 0, false, false, false},
                      FailedRunCase{"PluginKeepsTheChanges", true, 0, 1, false, false, true},
                      FailedRunCase{"Maintenance", true, 2, 0, true, false, true},
                      FailedRunCase{"Uninstallation", true, 1, 0, true, false, false}),
    [](const ::testing::TestParamInfo<FailedRunCase>& info) { return std::string(info.param.name); });

TEST_F(Rollback, ALogWrittenOnlyBeforeTheInstallationRecordedItIsNotLeftBehind) {
  // the driver's language entry, then a run that failed before the log was recorded
  log.SetPath("C:\\Program Files\\New\\Sub\\install.log");
  log.WriteEntry("InstallLanguage", "LangID", "ENU");
  const FakeSystem::State before = sys.s;
  // The events are left empty: unset callbacks are skipped, and the rollback goes ahead.
  RollbackFailedRun(db.get(), *actions, true, {});
  EXPECT_EQ(sys.s, before);
  EXPECT_FALSE(sys.IniCached(log.Path()));
  // a log the installation recorded is left to its file action; one that is kept stays
  sys.AddFile(kLog, "[InstallLanguage]\r\nLangID=ENU\r\n\r\n");
  log.SetPath(kLog);
  log.WriteEntry("InstallLanguage", "LangID", "DEU");
  TRollbackEvents keep;
  keep.SendRollback = [] { return 1; };
  RollbackFailedRun(db.get(), *actions, true, keep);
  EXPECT_EQ(sys.Content(kLog), "[InstallLanguage]\r\nLangID=DEU\r\n\r\n");
}

TEST_F(Rollback, AnEmptyAppIDDeletesNoUninstallEntries) {
  // With no AppID the path would end at Uninstall itself, and deleting it recursively would take
  // the entries of every product.
  SetVariable(db.get(), "AppID", "");
  const std::string other = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other";
  sys.SetValue(other, "x", 1, "y");
  RollbackFailedRun(db.get(), *actions, true, {});
  EXPECT_TRUE(sys.KeyExists(other));
}

}  // namespace
}  // namespace ky::test
