// The changes that record themselves: every operation has its record in the install actions
// before the system sees the change, a rollback leaves the machine as it was, and a change
// that fails leaves the record a rollback needs (or none, where nothing was made).
#include <gtest/gtest.h>

#include "install/changes.h"
#include "install/install_fixture.h"

namespace ky::test {
namespace {

// The in-memory machine that, at every write, notes whether the install actions already hold
// a record naming the target.
class CheckingSystem : public FakeSystem {
public:
  // Null turns the checks off. It stays null while the fixture sets up the machine, and the tests
  // reset it before a rollback, whose writes have no records of their own.
  TInstallActions* actions = nullptr;
  std::vector<std::string> unrecorded;  // writes that came before their record

  // Each override checks first and then passes the call on, so a missing record is noted but the
  // write still happens and the test can go on. Key and value names match regardless of case, but
  // a font's name has to agree exactly.
  bool WriteParam(const std::string& key, const std::string& param, uint32_t type, const std::string& text) override {
    Expect("reg " + key + "|" + param, [&](TInstallAction& a) {
      auto* r = dynamic_cast<TInstallReg*>(&a);
      auto* f = dynamic_cast<TInstallFile*>(&a);  // a font's value belongs to its file's record
      return (r && SameText(r->Key, key) && SameText(r->Param, param)) ||
             (f && f->Flags.Has(TkyFlag::reg_font) && SameText(key, FontsKey(false)) && f->FontName == param);
    });
    return FakeSystem::WriteParam(key, param, type, text);
  }
  // A deleted value is recorded by the same type of action as a written one.
  bool DeleteParam(const std::string& key, const std::string& param) override {
    Expect("delete " + key + "|" + param, [&](TInstallAction& a) {
      auto* r = dynamic_cast<TInstallReg*>(&a);
      return r && SameText(r->Key, key) && SameText(r->Param, param);
    });
    return FakeSystem::DeleteParam(key, param);
  }
  // The record has to spell the key as the system call does. A trailing backslash left on one side
  // alone would count as a missing record.
  bool DeleteKey(const std::string& key, bool recursive) override {
    Expect("delete key " + key, [&](TInstallAction& a) {
      auto* k = dynamic_cast<TInstallRemovedKey*>(&a);
      return k && SameText(k->Key, key);
    });
    return FakeSystem::DeleteKey(key, recursive);
  }
  // The records hold folders without a trailing backslash, so the path is trimmed before it is
  // compared.
  bool RemoveEmptyFolder(const std::string& path) override {
    Expect("remove folder " + path, [&](TInstallAction& a) {
      auto* f = dynamic_cast<TInstallRemovedFolder*>(&a);
      return f && SameText(f->Folder, RemoveBackslash(path));
    });
    return FakeSystem::RemoveEmptyFolder(path);
  }
  // Deleting an entry is covered by a copy of the whole INI file. A record without a backup name
  // does not count, since the entry could not be restored from it.
  void IniDeleteKey(const std::string& file, const std::string& section, const std::string& key) override {
    Expect("ini delete " + file, [&](TInstallAction& a) {
      auto* f = dynamic_cast<TInstallFile*>(&a);
      return f && SameText(f->FileName, file) && !f->BackupFileName.empty();
    });
    FakeSystem::IniDeleteKey(file, section, key);
  }
  // A copy may go to the record's temporary name in place of the final one, so either name
  // satisfies the check.
  bool CopyFileChunked(const std::string& source, const std::string& target, const TCopyChunk& progress,
                       const TCopyTransform& transform) override {
    Expect("chunked " + target, [&](TInstallAction& a) {
      auto* f = dynamic_cast<TInstallFile*>(&a);
      return f && (SameText(f->FileName, target) || SameText(f->TmpFileName, target));
    });
    return FakeSystem::CopyFileChunked(source, target, progress, transform);
  }
  // The section is not compared, and the entry's name has to match in case, unlike the file's.
  bool IniWrite(const std::string& file, const std::string& section, const std::string& key, const std::string& value,
                bool append) override {
    if (!SameText(file, logPath))  // the install log's own entries are the records' output
      Expect("ini " + file, [&](TInstallAction& a) {
        auto* i = dynamic_cast<TInstallIni*>(&a);
        return i && SameText(i->IniFile, file) && i->Param == key;
      });
    return FakeSystem::IniWrite(file, section, key, value, append);
  }
  bool SaveShortcut(const TShortcut& link) override {
    Expect("link " + link.LinkFile, [&](TInstallAction& a) {
      auto* s = dynamic_cast<TInstallShortcut*>(&a);
      return s && SameText(s->LinkFile, link.LinkFile);
    });
    return FakeSystem::SaveShortcut(link);
  }
  bool SetEnvVar(const std::string& name, const std::string& value, bool system) override {
    if (actions)  // rollback and set-up write without records
      Expect("env " + name, [&](TInstallAction& a) {
        auto* e = dynamic_cast<TInstallEnvVar*>(&a);
        return e && SameText(e->Name, name);
      });
    return FakeSystem::SetEnvVar(name, value, system);
  }
  // The folder literal repeats kBackup of the fixture below, with the trailing backslash that
  // ExtractFilePath keeps. The two have to change together, or the backup copies would be reported
  // as unrecorded.
  bool CopyFile(const std::string& source, const std::string& target) override {
    if (!SameText(ExtractFilePath(target), "C:\\TEMP\\WORK\\BAK\\"))  // backups are part of a record
      Expect("file " + target, [&](TInstallAction& a) {
        auto* f = dynamic_cast<TInstallFile*>(&a);
        return f && (SameText(f->FileName, target) || SameText(f->TmpFileName, target));
      });
    return FakeSystem::CopyFile(source, target);
  }
  // A record that just names the file is not enough; it must already carry the font flag when the
  // system is called. RegisterServer asks the same for its own flag.
  bool AddFont(const std::string& file) override {
    Expect("font " + file, [&](TInstallAction& a) {
      auto* f = dynamic_cast<TInstallFile*>(&a);
      return f && SameText(f->FileName, file) && f->Flags.Has(TkyFlag::reg_font);
    });
    return FakeSystem::AddFont(file);
  }
  bool RegisterServer(const std::string& file) override {
    Expect("server " + file, [&](TInstallAction& a) {
      auto* f = dynamic_cast<TInstallFile*>(&a);
      return f && SameText(f->FileName, file) && f->Flags.Has(TkyFlag::reg_server);
    });
    return FakeSystem::RegisterServer(file);
  }

  // Has to equal the path given to the log, otherwise the log's own entries would be reported as
  // unrecorded.
  std::string logPath;

private:
  // Looks through the list as it stands at the moment of the write, which is what makes a record
  // added afterwards show up as a failure. One matching record is sufficient.
  template <class Match>
  void Expect(const std::string& what, Match match) {
    if (!actions) return;
    for (int i = 0; i < actions->Count(); ++i)
      if (match(*actions->Item(i))) return;
    unrecorded.push_back(what);
  }
};

class Changes : public ::testing::Test {
protected:
  static constexpr const char* kBackup = "C:\\TEMP\\WORK\\BAK\\";
  static constexpr const char* kLog = "C:\\Program Files\\App\\install.log";

  // Builds the machine that a rollback must bring back: files to replace and delete, INI files to
  // edit, registry values of several types, and a folder to remove. CheckingSystem has no actions
  // yet, so these writes go unchecked.
  Changes() {
    db->TempBackupPath = kBackup;
    sys.AddFolder(kBackup);
    sys.AddFolder("C:\\Program Files");
    sys.AddFile("C:\\Source\\app.exe", "new program");
    sys.AddFile("C:\\Source\\font.ttf", "font");
    sys.AddFile("C:\\Program Files\\App\\old.dll", "old server");
    sys.AddFile("C:\\WINDOWS\\app.ini", "[S]\r\na=1\r\n\r\n");
    sys.AddFile("C:\\WINDOWS\\other.ini", "[S]\r\nb=1\r\n\r\n");
    sys.SetValue("HKLM\\SOFTWARE\\Vendor", "kept", 1, "old text");
    sys.SetValue("HKLM\\SOFTWARE\\Vendor", "gone", 4, "7");
    // a tree that is deleted whole: values at two depths, an empty subkey
    sys.SetValue("HKLM\\SOFTWARE\\Vendor\\Tree", "", 1, "top");
    sys.SetValue("HKLM\\SOFTWARE\\Vendor\\Tree\\Deep", "bin", 3, "00FF");
    sys.CreateKey("HKLM\\SOFTWARE\\Vendor\\Tree\\Empty");
    sys.AddFile("C:\\WINDOWS\\third.ini", "[S]\r\nc=1\r\nd=2\r\n\r\n");
    sys.AddFolder("C:\\Old\\Empty");
    sys.AddFile("C:\\Source\\plain.bin", "abc");
    sys.SetEnvVar("PATH", "C:\\bin", true);
    // An unrelated font is already registered, so the rollback has to take out the new value alone
    // and leave this one in place.
    sys.SetValue(FontsKey(false), "Other", 1, "other.ttf");
    sys.AddFolder("C:\\WINDOWS\\FONTS");
    sys.logPath = kLog;
    actions->Attach(db.get(), &sys, &log);
    log.SetDatabase(db.get());
    SetVariable(db.get(), "InstallMode", "0");
  }

  // The start of an installation: the log's folder and file recorded, logging on; from here
  // on every write is checked against the records.
  void StartLog() {
    log.SetPath(kLog);
    changes.CreateFolder(ExtractFilePath(kLog), true, "");
    // Recording the log as a file change lets a rollback remove it again. This comes before
    // EnableLog, so that the record exists when logging begins.
    changes.RecordFileChange(kLog, TkyFlags{TkyFlag::dont_log}, "");
    log.EnableLog();
    sys.actions = actions.get();
  }

  // One of every operation, as the passes make them.
  void MakeEveryChange() {
    // A failed ASSERT leaves this helper but not the test that called it, which then carries on
    // with its own checks.
    ASSERT_TRUE(changes.CreateFolder("C:\\Program Files\\App\\Bin\\", true, "Core"));
    ASSERT_TRUE(changes.InstallFile("C:\\Source\\app.exe", "C:\\Program Files\\App\\Bin\\app.exe", {}, "Core"));
    // The target already exists as old.dll, so this replaces a file where the copy above creates
    // one. Registering is a separate step that takes the returned record.
    TInstallFile* server = changes.InstallFile("C:\\Source\\app.exe", "C:\\Program Files\\App\\old.dll",
                                               TkyFlags{TkyFlag::reg_server}, "Core");
    ASSERT_TRUE(server);
    EXPECT_TRUE(changes.RegisterServer(*server));
    TInstallFile* font = changes.InstallFile("C:\\Source\\font.ttf", "C:\\WINDOWS\\FONTS\\font.ttf",
                                             TkyFlags{TkyFlag::reg_font}, "Core");
    ASSERT_TRUE(font);
    // The name must be set before RegisterFont, because the registry write is matched to this
    // record by FontName.
    font->FontName = "Font (TrueType)";
    EXPECT_TRUE(changes.RegisterFont(*font, "font.ttf"));
    EXPECT_TRUE(changes.DeleteFile("C:\\WINDOWS\\app.ini", {}, "Core") != nullptr);
    // The entry b is 1 beforehand and becomes 2, with the old text passed along. The new.ini of
    // the next line does not exist yet, so its old text is empty.
    EXPECT_TRUE(changes.WriteIniEntry("C:\\WINDOWS\\other.ini", "S", "b", "2", "1", true, "Core"));
    EXPECT_TRUE(changes.WriteIniEntry("C:\\Program Files\\App\\new.ini", "X", "y", "z", "", true, "Core"));
    // The value changes its type as well as its text, and a rollback has to restore both.
    EXPECT_TRUE(changes.WriteRegValue("HKLM\\SOFTWARE\\Vendor", "kept", kRegDword, "5", true, "Core"));
    // Neither App nor Sub exists, so writing the value also creates two keys that must disappear
    // again.
    EXPECT_TRUE(changes.WriteRegValue("HKLM\\SOFTWARE\\Vendor\\App\\Sub", "", kRegSz, "new", true, "Core"));
    EXPECT_TRUE(changes.DeleteRegValue("HKLM\\SOFTWARE\\Vendor", "gone", "Core"));
    EXPECT_TRUE(changes.CreateKey("HKLM\\SOFTWARE\\Vendor\\Empty", true, "Core"));
    // The tree holds a value at the top, another one level down and an empty subkey. All three
    // have to return in a rollback, including the subkey that has no values to remember it by.
    EXPECT_TRUE(changes.DeleteRegKey("HKLM\\SOFTWARE\\Vendor\\Tree\\", "Core"));
    EXPECT_TRUE(changes.WriteUnloggedRegValue("HKLM\\SOFTWARE\\Shared\\Counts", "C:\\App\\a.dll", kRegDword, "1",
                                              "Core"));
    changes.DeleteIniEntry("C:\\WINDOWS\\third.ini", "S", "c", "Core");
    EXPECT_TRUE(changes.RemoveEmptyFolder("C:\\Old\\Empty\\", "Core"));
    EXPECT_FALSE(changes.RemoveEmptyFolder("C:\\Program Files\\App", "Core"));  // not empty: no record
    // PrepareFile makes the record without any content, and TargetOf then tells where the bytes
    // are to be written.
    TInstallFile* copied = changes.PrepareFile("C:\\Program Files\\App\\plain.bin", {}, "Core");
    ASSERT_TRUE(copied);
    EXPECT_TRUE(changes.CopyIntoFile("C:\\Source\\plain.bin", TInstallChanges::TargetOf(*copied), nullptr,
                                     [](uint8_t* bytes, uint32_t count) {
                                       // Subtracting 32 turns small ASCII letters into capitals: a
                                       // is 97 and becomes 65, so abc arrives as ABC and shows
                                       // that the transform was applied.
                                       for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] - 32);
                                     }));
    // Data is missing as well as Cache, so one call makes two folders that both have to be undone.
    EXPECT_TRUE(changes.CreateFolder("C:\\Program Files\\App\\Data\\Cache", true, "Core"));
    TShortcut link;
    link.LinkFile = "C:\\Menu\\App\\App.lnk";
    link.Path = "C:\\Program Files\\App\\Bin\\app.exe";
    EXPECT_TRUE(changes.CreateShortcut(link, {}, true, "Core"));
    // The arguments carry the whole new text, the part that was added and the old text, which
    // matches the PATH set by the constructor. APPHOME did not exist, so its old text is empty.
    EXPECT_TRUE(changes.SetEnvVar("PATH", "C:\\bin;C:\\App", "C:\\App", "C:\\bin", true, true, true));
    EXPECT_TRUE(changes.SetEnvVar("APPHOME", "C:\\App", "C:\\App", "", false, false, true));
  }

  // The order of these members matters: log is built on sys and changes on the list behind
  // actions, so each has to be declared after what it uses.
  std::unique_ptr<TkyMainDatabase> db = TkyMainDatabase::Create();
  CheckingSystem sys;
  TInstallLog log{sys};
  std::unique_ptr<TInstallActions> actions = TInstallActions::Create();
  TInstallChanges changes{*actions};
};

TEST_F(Changes, EveryChangeHasItsRecordBeforeTheSystemSeesIt) {
  StartLog();
  MakeEveryChange();
  EXPECT_EQ(sys.unrecorded, std::vector<std::string>{});
  EXPECT_EQ(sys.Content("C:\\Menu\\App\\App.lnk"), "link:C:\\Program Files\\App\\Bin\\app.exe");
  // The fake system keeps key and value names in capitals, so a direct look into its registry has
  // to use capitals too.
  EXPECT_EQ(sys.s.registry["HKLM\\SOFTWARE\\VENDOR"].count("GONE"), 0u);
  EXPECT_FALSE(sys.KeyExists("HKLM\\SOFTWARE\\Vendor\\Tree\\Empty"));
  EXPECT_EQ(sys.s.registry["HKLM\\SOFTWARE\\SHARED\\COUNTS"]["C:\\APP\\A.DLL"].text, "1");
  EXPECT_TRUE(sys.FolderExists("C:\\Program Files\\App"));
  EXPECT_FALSE(sys.FolderExists("C:\\Old\\Empty"));
  EXPECT_EQ(sys.Content("C:\\Program Files\\App\\plain.bin"), "ABC");
  // INI edits are released before the file is read, so that Content sees the deleted entry.
  sys.IniReleaseAll();
  EXPECT_EQ(sys.Content("C:\\WINDOWS\\third.ini"), "[S]\r\nd=2\r\n\r\n");
}

TEST_F(Changes, ARollbackOfEveryKindLeavesTheMachineAsBefore) {
  sys.IniReleaseAll();
  // Taken by value before StartLog, so the comparison also demands that the rollback removes the
  // log file. INI data is released first so that the copy holds it.
  const FakeSystem::State before = sys.s;
  StartLog();
  MakeEveryChange();
  sys.IniReleaseAll();
  // Without a difference here the comparisons after the rollback would pass even if nothing had
  // been done or undone.
  ASSERT_NE(sys.s, before);
  sys.actions = nullptr;
  // Drops the calls made while installing, so the list at the end holds those of the rollback
  // alone. It shows the reverse order too: the font was installed after the server and is undone
  // before it.
  sys.calls.clear();
  actions->Rollback();
  sys.IniReleaseAll();
  // Comparing the parts separately makes a failure tell which kind of state was not restored.
  EXPECT_EQ(sys.s.files, before.files);
  EXPECT_EQ(sys.s.folders, before.folders);
  EXPECT_EQ(sys.s.registry, before.registry);
  EXPECT_EQ(sys.s.environment, before.environment);
  // The replaced server was unregistered before it was replaced and is registered again once
  // its old file is back; the new font is removed.
  EXPECT_EQ(sys.calls, (std::vector<std::string>{"removefont:C:\\WINDOWS\\FONTS\\font.ttf", "fontchange",
                                                 "unregister:C:\\Program Files\\App\\old.dll",
                                                 "register:C:\\Program Files\\App\\old.dll"}));
}

TEST_F(Changes, TheLogListsWhatTheUninstallerRemovesAndNotWhatOnlyARollbackRestores) {
  StartLog();
  MakeEveryChange();
  actions->WriteLog();
  // The comma makes sure the log is released before its text is read. The searches below respect
  // case, so Old stands for the folder C:\Old and is not found in old.dll.
  const std::string text = (sys.IniRelease(kLog), sys.Content(kLog));
  // the deleted value is restored by a rollback only: the uninstaller has nothing to remove
  EXPECT_EQ(text.find("'gone'"), std::string::npos) << text;
  EXPECT_NE(text.find("HKLM\\SOFTWARE\\Vendor\\'kept'"), std::string::npos) << text;
  EXPECT_NE(text.find("C:\\Menu\\App\\App.lnk"), std::string::npos) << text;
  EXPECT_NE(text.find("[EnvVars]"), std::string::npos) << text;
  // what only a rollback gives back or undoes: the deleted tree, the removed folder and INI
  // entry, the unlogged value and its keys
  for (const char* absent : {"Tree", "Old", "third.ini", "Shared"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
}

TEST_F(Changes, AFailedChangeKeepsWhatARollbackNeedsAndNothingElse) {
  StartLog();
  // A link that cannot be saved: its old file is recorded (and restored), the link is not.
  sys.AddFile("C:\\Menu\\Old.lnk", "link:old");
  sys.failShortcut = true;
  TShortcut link;
  link.LinkFile = "C:\\Menu\\Old.lnk";
  // The link fails only after its old file has been recorded, which is what the rollback at the
  // end depends on.
  EXPECT_FALSE(changes.CreateShortcut(link, {}, true, "Core"));
  for (int i = 0; i < actions->Count(); ++i) EXPECT_EQ(dynamic_cast<TInstallShortcut*>(actions->Item(i)), nullptr);
  // A copy that fails leaves no target, and the old file comes back with the rollback.
  sys.failCopy.insert(FakeSystem::U("C:\\Program Files\\App\\old.dll"));
  // The failure is tied to copies onto this target, so the backup, which goes to another path,
  // still succeeds.
  EXPECT_EQ(changes.InstallFile("C:\\Source\\app.exe", "C:\\Program Files\\App\\old.dll", {}, "Core"), nullptr);
  EXPECT_FALSE(sys.FileExists("C:\\Program Files\\App\\old.dll"));
  // Putting the old file back writes to the same target, so the failure has to be lifted before
  // the rollback.
  sys.failCopy.clear();
  sys.actions = nullptr;
  actions->Rollback();
  EXPECT_EQ(sys.Content("C:\\Menu\\Old.lnk"), "link:old");
  EXPECT_EQ(sys.Content("C:\\Program Files\\App\\old.dll"), "old server");
}

}  // namespace
}  // namespace ky::test
