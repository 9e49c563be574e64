// The uninstall pass on the real system under Wine: an install log written as an installation
// writes it, the files, keys, INI entries, links, shared counts, environment variables and
// programs it names, then the removal. Each test has its own scratch folder, registry root,
// product key, variable names and shared-count values.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "expr/ky_evaluator.h"
#include "install/installactions.h"
#include "install/installlog.h"
#include "install/installrun.h"
#include "install/installsystem.h"
#include "sys/paths.h"
#include "install/uninstallpass.h"
#include "install/uninstallsystem.h"
#include "model/access.h"
#include "model/database.h"
#include "model/feature_classes.h"
#include "model/item_classes.h"
#include "sys/fileinfo.h"
#include "sys/fileutils.h"
#include "sys/handles.h"
#include "sys/inicache.h"
#include "sys/registry.h"
#include "sys/regkeys.h"
#include "sys/regtext.h"
#include "sys/scratch.h"
#include "sys/win.h"

namespace ky::test {
namespace {

// The real system, except that deletions at restart and the self-deletion are only noted.
class NotingUninstall : public TUninstallSystem {
public:
  // owned_ is declared before real, so the created system exists when the reference is bound to
  // it. With the two declarations swapped, real would be taken from a pointer not yet set.
  explicit NotingUninstall(TIniCache& cache) : owned_(CreateWindowsUninstallSystem(cache)), real(*owned_) {}
  std::unique_ptr<TUninstallSystem> owned_;
  TUninstallSystem& real;
  std::vector<std::string> atRestart;
  bool selfDelete = false;
  std::vector<std::string> selfDeleteFolders;

  bool Exists(const std::string& f) override { return real.Exists(f); }
  StringList Sections(const std::string& f) override { return real.Sections(f); }
  StringList Keys(const std::string& f, const std::string& s) override { return real.Keys(f, s); }
  std::string Read(const std::string& f, const std::string& s, const std::string& k) override { return real.Read(f, s, k); }
  std::string EnvVar(const std::string& n, bool s) override { return real.EnvVar(n, s); }
  std::vector<std::string> MatchingFiles(const std::string& p) override { return real.MatchingFiles(p); }
  bool FileFactsOf(const std::string& p, TFileFacts& f) override { return real.FileFactsOf(p, f); }
  bool DeleteFile(const std::string& p, const TFileFacts& f) override { return real.DeleteFile(p, f); }
  void DeleteAtRestart(const std::string& p) override { atRestart.push_back(p); }
  std::vector<std::string> FolderTree(const std::string& f) override { return real.FolderTree(f); }
  bool KeyHasValues(const std::string& k) override { return real.KeyHasValues(k); }
  void BroadcastEnvironmentChange() override {}
  std::int32_t RunAndWait(const std::string& f, const std::string& a, const std::string& d, std::int32_t s) override {
    return real.RunAndWait(f, a, d, s);
  }
  std::int32_t ShellOpen(const std::string& f, const std::string& a, const std::string& d, std::int32_t s) override {
    return real.ShellOpen(f, a, d, s);
  }
  void SelfDeleteAfterEnd(const std::vector<std::string>& f) override {
    selfDelete = true;
    selfDeleteFolders = f;
  }
  std::string CurrentFolder() override { return real.CurrentFolder(); }
  void SetCurrentFolder(const std::string& f) override { real.SetCurrentFolder(f); }
};

// Every file and folder below a folder with its content, and every value below a key.
std::map<std::string, std::string> Snapshot(const std::string& folder, const std::string& key) {
  // The prefixes keep files, folders, keys and values apart in one map, so two snapshots compare
  // with a plain ==. Paths are upper-cased because Windows normally looks up files and keys
  // without regard to case; contents are kept as they are.
  std::map<std::string, std::string> s;
  WalkFolder(folder, "*", nullptr, nullptr, true,
             [&](const std::string& p, const DirEntry&, void*, bool&) {
               std::string content;
               LoadFile(p, content);
               s["file " + UpperCase(p)] = content;
             },
             [&](const std::string& p, const DirEntry&, void*, bool&) { s["dir " + UpperCase(p)] = ""; });
  std::function<void(const std::string&)> walk = [&](const std::string& k) {
    // A missing key adds nothing, while an existing one gets its own line even when it is empty. A
    // key left behind without values therefore still makes two snapshots differ.
    if (!KeyExists(k)) return;
    s["key " + UpperCase(k)] = "";
    std::string sub;
    HKEY root = RootKeyHandle(SplitRegPath(k, sub));
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, sub.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
      for (DWORD i = 0;; ++i) {
        char name[512];
        // n has to be set anew for each value: RegEnumValueA takes the buffer size in it and gives
        // back the length of the name. Left at the old length, a longer name would fail next and
        // end the loop early.
        DWORD n = sizeof name, type = 0, size = 0;
        if (RegEnumValueA(h, i, name, &n, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        std::vector<uint8_t> data;
        ReadParamBinary(k, name, data);
        // The type goes in front of the data, so the same bytes stored under another type count as
        // a change. A REG_SZ value starts with 1 and a REG_DWORD value with 4.
        s["value " + UpperCase(k) + "|" + name] = std::to_string(type) + ":" + std::string(data.begin(), data.end());
      }
      RegCloseKey(h);
    }
    std::vector<std::string> children;
    ListSubKeys(k, children);
    for (const auto& c : children) walk(k + "\\" + c);
  };
  walk(key);
  return s;
}

class WinUninstall : public ::testing::Test {
protected:
  WinUninstall() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    tag = std::string("KyUT") + info->name();
    root = "HKCU\\Software\\KyUninstallTest\\" + std::string(info->name());
    productKey = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + tag;
    // A run that was cut off never reached the destructor, so what it left under these keys is
    // removed first. Otherwise old values would turn up in the snapshots.
    DeleteKey(root, true);
    DeleteKey(productKey, true);
    db->SetEvaluator(&evaluator);
    db->InstallMode = imUninstallMode;
    SetVariable(db.get(), "AppID", tag);
    SetVariable(db.get(), "Reboot", "0");
    app = scratch / "App";
    CreateFolder(app);
    logPath = app + "\\install.log";
    log.SetPath(logPath);
    pass.AbortFlag = &abort;
    pass.Progress = {&done, &total, nullptr};
    pass.Events.Text = [](std::int32_t n) { return "U" + std::to_string(n); };
    // The event is noted before the answer is given, so a refused component leaves a "before" line
    // without an "after" line. A result of 1 refuses the component, 0 lets it go on.
    pass.Events.BeforeComponent = [this](const std::string& id) {
      events.push_back("before " + id);
      return refuse == id ? 1 : 0;
    };
    pass.Events.AfterComponent = [this](const std::string& id) { events.push_back("after " + id); };
    pass.Events.BeforeItem = [this](const TUninstallItem& item) {
      items.push_back(std::to_string(item.Group) + ":" + item.Name + (item.Param.empty() ? "" : "|" + item.Param));
      return vetoed == item.Name ? 1 : 0;
    };
    // Reports without a text are skipped. Text 18 is listed with the others but does not move
    // lastDone, which holds the count given with the last report of a different text.
    pass.Events.Progress = [this](const std::string& what, const std::string& item, std::uint64_t d, std::uint64_t) {
      if (what.empty()) return;
      texts.push_back(what + " " + item);
      if (what != "U18") lastDone = d;
    };
  }
  // Cached INI files are released first, while their folders still exist; the scratch folders go
  // later, as members. Environment variables and shared counts lie in keys that other programs use
  // too, so single values are deleted there by name.
  ~WinUninstall() override {
    cache.ReleaseAll();
    DeleteKey(root, true);
    DeleteKey(productKey, true);
    for (const auto& v : envNames) DeleteParam("HKCU\\Environment", v);
    for (const auto& v : sharedNames) DeleteParam(kSharedDllsKey, v);
  }

  // Most log entries are a key with an empty value: the path or the packed fields are the key. The
  // write goes to the cache, so tests release it before they look at the log as a file.
  void Entry(const std::string& section, const std::string& key, const std::string& value = "") {
    cache.WriteString(logPath, section, key, value);
  }
  // Each ID is added twice, to the feature and to the database's own component list. A component
  // shared by two features is therefore passed here once and added to the second feature by hand,
  // or the database would list it twice.
  TkyFeature* Feature(const std::string& id, std::vector<std::string> components) {
    TkyFeature* f = db->Features->AddNew<TkyFeature>();
    f->ID = id;
    for (const auto& c : components) {
      f->Components->AddNew<TkyComponent>()->SetID(c);
      db->Components->AddNew<TkyComponent>()->SetID(c);
    }
    return f;
  }
  // The path is noted for the destructor before the value is written. A second call for the same
  // path overwrites the count, as when 2 becomes 3 during the installation below.
  std::string Shared(const std::string& path, uint32_t count) {
    sharedNames.push_back(path);
    WriteParamInt(kSharedDllsKey, path, count);
    return path;
  }
  bool Build() {
    cache.ReleaseAll();
    return BuildUninstallData(*data, db.get(), usys, logPath);
  }

  std::string tag, root, productKey, app, logPath;
  TkyEvaluator evaluator;
  std::unique_ptr<TkyMainDatabase> db = TkyMainDatabase::Create();
  ScratchFolder scratch;
  ScratchFolder outside;  // what the product does not own
  // The Windows system with an unregistration that notes the servers (registration stays
  // unconnected: a call would raise).
  TIniCache cache;
  std::unique_ptr<TInstallSystem> system = CreateWindowsInstallSystem(cache, {nullptr, [this](const std::string& f) {
                                                                         events.push_back("unregister " +
                                                                                          ExtractFileName(f));
                                                                         return true;
                                                                       }});
  TInstallLog log{*system};
  NotingUninstall usys{cache};
  std::unique_ptr<TUninstallData> data = TUninstallData::Create();
  // Holds references to the objects named here. A test that puts a new object into data leaves
  // this pass referring to the deleted one and has to make a pass of its own.
  TUninstallPass pass{db.get(), *data, *system, usys, log};
  bool abort = false;
  std::uint64_t done = 0, total = 0, lastDone = 0;
  std::string refuse, vetoed;
  std::vector<std::string> events, items, texts, envNames, sharedNames;
};

TEST_F(WinUninstall, TheWholeUninstallationLeavesOnlyWhatWasThereBefore) {
  // Before the installation: a foreign INI entry, a user variable with a path list, a shared
  // file counted by another product.
  const std::string ini = outside.Write("app.ini", "[Other]\r\nkeep=1\r\n\r\n");
  const std::string pathVar = tag + "_PATH", ownVar = tag + "_HOME";
  envNames = {pathVar, ownVar};
  WriteParamString("HKCU\\Environment", pathVar, "C:\\keep;C:\\also");
  const std::string sharedKept = outside.Write("common.dll", "common");
  Shared(sharedKept, 2);
  // The constructor made this folder, but a complete removal takes it away. It has to be absent
  // from the starting snapshot too, or the comparison at the end could not match.
  RemoveEmptyFolder(app);
  const auto before = Snapshot(outside.path(), root);
  const auto beforeScratch = Snapshot(scratch.path(), root);
  CreateFolder(app);

  // The installation.
  const std::string bin = app + "\\Bin";
  CreateFolder(bin);
  SaveFile(bin + "\\a.dll", "a");
  SaveFile(bin + "\\help.hlp", "h");
  // The log names help.hlp, but neither this file nor help.fts. Both have to go with it, since the
  // last snapshot of the scratch folder allows nothing new.
  SaveFile(bin + "\\help.gid", "g");
  SaveFile(bin + "\\help.fts", "f");
  SaveFile(bin + "\\own.dll", "o");
  SaveFile(app + "\\Uninstall.exe", "MZ");
  SaveFile(app + "\\install.sss", "<silentsettings/>");
  // The log names Demo.lnk, which is never created; the .pif beside it has to be removed for that
  // entry.
  SaveFile(outside / "Demo.pif", "pif");
  Shared(bin + "\\own.dll", 1);
  Shared(sharedKept, 3);
  cache.WriteString(ini, "Demo", "Path", app);
  WriteParamString(root + "\\Vendor\\Demo", "Path", app);
  WriteParamInt(root + "\\Vendor\\Demo\\Sub", "Level", 3);
  // The added folder sits between two foreign entries, so taking it out has to leave them in their
  // order and joined by a single semicolon.
  WriteParamString("HKCU\\Environment", pathVar, "C:\\keep;" + bin + ";C:\\also");
  WriteParamString("HKCU\\Environment", ownVar, app);
  WriteParamString(productKey, "", "");
  WriteParamString(productKey, "InstallLocation", app);
  WriteParamString(productKey, "UninstallString", "\"" + app + "\\Uninstall.exe\" \"" + logPath + "\"");
  WriteParamString(productKey, "SilentSettings", app + "\\install.sss");
  const std::string trace = outside / "trace.txt";
  const std::string cmd = "C:\\windows\\system32\\cmd.exe";
  Feature("Main", {"Core"});
  Entry("Strings", "AppID", tag);
  Entry("CreateDirs", app);
  Entry("Core.CreateDirs", bin);
  for (const char* f : {"a.dll", "help.hlp", "own.dll"}) Entry("Core.CopyFiles", bin + "\\" + f);
  Entry("Core.SharedFiles", bin + "\\own.dll");
  Entry("Core.SharedFiles", sharedKept);
  Entry("Core.RegServers", bin + "\\a.dll");
  Entry("Core.RegServers", sharedKept);
  Entry("Core.AddIni", IniLogKey(ini, "Demo", "Path"));
  Entry("Core.AddReg", RegLogKey(root + "\\Vendor\\Demo", "Path"));
  Entry("Core.AddReg", RegLogKey(root + "\\Vendor\\Demo\\Sub", "Level"));
  Entry("Core.CreateKeys", root);
  Entry("Core.CreateKeys", root + "\\Vendor");
  Entry("Core.CreateKeys", root + "\\Vendor\\Demo");
  Entry("Core.CreateKeys", root + "\\Vendor\\Demo\\Sub");
  Entry("Core.Shortcuts", outside / "Demo.lnk");
  // Each program writes its line on a condition: this one while a.dll is there, the RunApp one
  // once it is gone. A program run at the wrong time leaves its line out, so the trace proves the
  // order. It lies outside the application folder and survives the removal.
  Entry("Core.PreRunApp", RunAppLogKey(cmd, "/c if exist \"" + bin + "\\a.dll\" echo pre>>\"" + trace + "\"", "", 0, "Stopping", true, true));
  Entry("Core.RunApp", RunAppLogKey(cmd, "/c if not exist \"" + bin + "\\a.dll\" echo post>>\"" + trace + "\"", "", 0, "", true, true));
  // a font and its registration, and files named by a pattern
  const std::string fontName = tag + " Sans";
  const std::string fontsKey = RemoveBackslash(FontsKey(false));
  SaveFile(bin + "\\demo.ttf", "not really a font");
  WriteParamString(fontsKey, fontName + " (TrueType)", bin + "\\demo.ttf");
  Entry("Core.CopyFiles", bin + "\\demo.ttf");
  Entry("Core.RegFonts", fontName, bin + "\\demo.ttf");
  CreateFolder(bin + "\\logs");
  for (const char* f : {"one.log", "two.log"}) SaveFile(bin + "\\logs\\" + f, "log");
  Entry("Core.CopyFiles", bin + "\\logs\\*.log");
  Entry("Core.CreateDirs", bin + "\\logs");
  // The value starts with the store, 0 for the user's variables, then the folders to take out.
  // Here bin is cut from the list; for the next variable nothing follows the comma, and the whole
  // variable goes.
  Entry("EnvVars", pathVar, "0," + bin);
  Entry("EnvVars", ownVar, "0,");
  Entry("InstalledFeature", "Main");
  ASSERT_TRUE(Build());
  total = CountRecords(*data);
  pass.SetupFile = outside / "setup.exe";

  ASSERT_TRUE(UninstallAll(pass));
  cache.ReleaseAll();

  EXPECT_EQ(Snapshot(outside.path() , root), [&] {
    auto expected = before;
    // No space stands before >> in the commands, so the lines hold no trailing blank; echo ends
    // each with a carriage return and a line feed.
    expected["file " + UpperCase(trace)] = "pre\r\npost\r\n";
    return expected;
  }());
  EXPECT_EQ(Snapshot(scratch.path(), root), beforeScratch);
  EXPECT_FALSE(FolderExists(app));
  EXPECT_FALSE(KeyExists(productKey));
  EXPECT_EQ(ReadParam("HKCU\\Environment", pathVar, ""), "C:\\keep;C:\\also");
  EXPECT_FALSE(ParamExists("HKCU\\Environment", ownVar));
  EXPECT_EQ(ReadParamInt(kSharedDllsKey, sharedKept, 0), 2);
  EXPECT_FALSE(ParamExists(kSharedDllsKey, bin + "\\own.dll"));
  EXPECT_FALSE(ParamExists(fontsKey, fontName + " (TrueType)"));
  // The still-shared server stays registered; the component's own one does not.
  EXPECT_EQ(events, (std::vector<std::string>{"before Core", "unregister a.dll", "after Core"}));
  EXPECT_TRUE(usys.atRestart.empty());
  EXPECT_FALSE(usys.selfDelete);
  // Every record reported before it added its unit: the last one at total - 1.
  EXPECT_EQ(lastDone + 1, total);
  EXPECT_EQ(done, total);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "U18 " + sharedKept), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "U10 " + bin + "\\a.dll"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "U20 " + pathVar), texts.end());
}

TEST_F(WinUninstall, AModificationRemovesOneFeatureAndItsLogRecordsOnly) {
  db->InstallMode = imAddRemove;
  Feature("A", {"Core"});
  Feature("B", {"Docs"});
  db->Features->Item(1)->Components->AddNew<TkyComponent>()->SetID("Core");  // B shares Core
  const std::string docs = app + "\\doc.txt", core = app + "\\core.dll";
  SaveFile(docs, "d");
  SaveFile(core, "c");
  WriteParamString(root, "Docs", "1");
  Entry("Core.CopyFiles", core);
  Entry("Docs.CopyFiles", docs);
  Entry("Docs.AddReg", RegLogKey(root, "Docs"));
  Entry("InstalledFeature", "A");
  Entry("InstalledFeature", "B");
  ASSERT_TRUE(Build());
  auto silent = TkySilentSettings::Create();
  // The silent settings list both features at first. The pass has to take out the one it removes,
  // so that they go on describing what is installed.
  for (const char* id : {"A", "B"}) silent->Features->AddNew<TkyFeature>()->ID = id;
  pass.Silent = silent.get();

  ASSERT_TRUE(UninstallFeature(pass, "B"));
  cache.ReleaseAll();

  EXPECT_FALSE(FileExists(docs));
  EXPECT_FALSE(ParamExists(root, "Docs"));
  EXPECT_TRUE(FileExists(core));  // A still holds Core
  std::string text;
  ASSERT_TRUE(LoadFile(logPath, text));
  EXPECT_EQ(text.find("Docs"), std::string::npos) << text;
  EXPECT_EQ(text.find("B="), std::string::npos) << text;
  EXPECT_NE(text.find(core), std::string::npos) << text;
  EXPECT_NE(text.find("A="), std::string::npos) << text;
  ASSERT_EQ(silent->Features->Count(), 1);
  EXPECT_EQ(silent->Features->Item(0)->ID, "A");
  EXPECT_EQ(events, (std::vector<std::string>{"before Docs", "after Docs"}));

  // Removing A now removes the shared component too.
  ASSERT_TRUE(UninstallFeature(pass, "A"));
  EXPECT_FALSE(FileExists(core));
}

TEST_F(WinUninstall, ARefusedComponentFailsThePassAndKeepsItsRecordsAndTheProduct) {
  Feature("A", {"First"});
  Feature("B", {"Second"});
  const std::string first = app + "\\first.txt", second = app + "\\second.txt";
  SaveFile(first, "1");
  SaveFile(second, "2");
  SaveFile(app + "\\Uninstall.exe", "MZ");
  WriteParamString(productKey, "InstallLocation", app);
  Entry("First.CopyFiles", first);
  Entry("Second.CopyFiles", second);
  Entry("InstalledFeature", "A");
  Entry("InstalledFeature", "B");
  ASSERT_TRUE(Build());
  refuse = "First";

  // The result is false although Second is removed in full: one refused component is enough. The
  // log, the uninstaller and the product key then have to stay, as First is still installed.
  EXPECT_FALSE(UninstallAll(pass));
  cache.ReleaseAll();

  // From the last feature to the first: Second went, First was refused.
  EXPECT_FALSE(FileExists(second));
  EXPECT_TRUE(FileExists(first));
  EXPECT_TRUE(FileExists(logPath));
  EXPECT_TRUE(FileExists(app + "\\Uninstall.exe"));
  EXPECT_TRUE(KeyExists(productKey));
  EXPECT_EQ(events, (std::vector<std::string>{"before Second", "after Second", "before First"}));
  // Run again without the refusal: the rest goes.
  refuse.clear();
  EXPECT_TRUE(UninstallAll(pass));
  EXPECT_FALSE(FileExists(first));
  // No CreateDirs entry names this folder; a finished pass takes it away all the same, along with
  // the log and the uninstaller in it.
  EXPECT_FALSE(FolderExists(app));
}

TEST_F(WinUninstall, KeptItemsStayWithTheirRecords) {
  db->InstallMode = imAddRemove;
  Feature("A", {"Core"});
  const std::string busy = app + "\\busy.dll", kept = app + "\\kept.txt", sub = app + "\\Data";
  SaveFile(busy, "b");
  SaveFile(kept, "k");
  CreateFolder(sub);
  // Neither this file nor the value written next is in the log. They play the part of things the
  // user added later, so the folder and the key around them are not empty and must be kept.
  SaveFile(sub + "\\user.txt", "mine");
  WriteParamString(root + "\\Key", "later", "user");
  Entry("Core.CopyFiles", busy);
  Entry("Core.CopyFiles", kept);
  Entry("Core.CreateDirs", sub);
  Entry("Core.CreateKeys", root + "\\Key");
  Entry("InstalledFeature", "A");
  ASSERT_TRUE(Build());
  vetoed = kept;
  // Share mode 0 refuses other openings of the file, deletion included, while the handle is open.
  // The handle is closed before the result is checked, so a failed ASSERT cannot leave the file
  // locked during the clean-up.
  HANDLE h = CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);

  const bool ok = UninstallFeature(pass, "A");
  CloseHandle(h);
  cache.ReleaseAll();

  ASSERT_TRUE(ok);
  // In use: deleted at the next restart, and a restart is asked for.
  EXPECT_EQ(usys.atRestart, (std::vector<std::string>{busy}));
  EXPECT_TRUE(GetVariableBool(db.get(), "Reboot", false));
  EXPECT_TRUE(FileExists(kept));
  EXPECT_TRUE(FileExists(sub + "\\user.txt"));
  EXPECT_TRUE(ParamExists(root + "\\Key", "later"));
  std::string text;
  ASSERT_TRUE(LoadFile(logPath, text));
  EXPECT_NE(text.find(kept + "="), std::string::npos) << text;       // vetoed: its record stays
  // The search text includes the section's opening bracket, so [Core.CreateDirs] does not match.
  // The record has moved from the component's section to the one without a component.
  EXPECT_NE(text.find("[CreateDirs]\r\n" + sub + "="), std::string::npos) << text;  // tried again at the end
  EXPECT_NE(text.find("[CreateKeys]\r\n" + root + "\\Key="), std::string::npos) << text;
}

TEST_F(WinUninstall, AFailingProgramStopsTheComponentAndAnAbortStopsEverything) {
  Feature("A", {"Core"});
  const std::string file = app + "\\a.txt";
  SaveFile(file, "a");
  Entry("Core.CopyFiles", file);
  // The last two fields say to wait for the program and to check its exit code, so 3 counts as a
  // failure. It runs before the files are removed, which is why a.txt is still there.
  Entry("Core.PreRunApp", RunAppLogKey("C:\\windows\\system32\\cmd.exe", "/c exit 3", "", 0, "", true, true));
  Entry("InstalledFeature", "A");
  ASSERT_TRUE(Build());

  EXPECT_FALSE(UninstallFeature(pass, "A"));
  EXPECT_TRUE(FileExists(file));

  abort = true;
  EXPECT_FALSE(UninstallAll(pass));
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists(logPath));
}

TEST_F(WinUninstall, AFileInUseGoesAtRestartAndTheFoldersItEmptiesAfterIt) {
  Feature("A", {"Core"});
  const std::string bin = app + "\\Bin", deep = bin + "\\Deep", mine = app + "\\Mine";
  CreateFolder(deep);
  CreateFolder(mine);
  const std::string busy = deep + "\\busy.dll", other = bin + "\\other.dll";
  SaveFile(busy, "b");
  SaveFile(other, "o");
  SaveFile(mine + "\\user.txt", "the user's");  // a folder the user filled stays
  SaveFile(app + "\\Uninstall.exe", "MZ");
  WriteParamString(productKey, "InstallLocation", app);
  Entry("CreateDirs", app);
  Entry("CreateDirs", mine);
  Entry("Core.CreateDirs", bin);
  Entry("Core.CreateDirs", deep);
  Entry("Core.CopyFiles", busy);
  Entry("Core.CopyFiles", other);
  Entry("InstalledFeature", "A");
  ASSERT_TRUE(Build());
  pass.SetupFile = outside / "setup.exe";
  {
    // Held open without sharing: it cannot be deleted now.
    WinHandle held(CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    // The handle closes at the end of this block, after the pass. Were it closed earlier, busy.dll
    // could be deleted at once and nothing would be left for the restart.
    ASSERT_TRUE(held.valid());
    ASSERT_TRUE(UninstallAll(pass));
  }

  EXPECT_EQ(GetVariable(db.get(), "Reboot", ""), "1");
  EXPECT_FALSE(FileExists(other));
  // The file first, then its folders from the deepest up, the uninstaller among them; the
  // user's folder and the folder holding it are not scheduled.
  EXPECT_EQ(usys.atRestart, (std::vector<std::string>{busy, app + "\\Uninstall.exe", deep, bin}));
  EXPECT_TRUE(FolderExists(mine));
}

TEST_F(WinUninstall, ASuspendedPassWaitsBetweenRecordsUntilResumedOrAborted) {
  for (const bool resume : {true, false}) {
    SCOPED_TRACE(resume ? "resumed" : "aborted");
    data = TUninstallData::Create();
    TUninstallPass run{db.get(), *data, *system, usys, log};
    run.AbortFlag = &abort;
    abort = false;
    TWorkerGate gate;
    run.Gate = &gate;
    // Database, log and folder serve both rounds, so the names carry the round: Core1 when
    // resumed, Core0 when aborted. Otherwise the second round would meet the features of the
    // first.
    Feature("A" + std::to_string(resume), {"Core" + std::to_string(resume)});
    const std::string cmp = "Core" + std::to_string(resume);
    std::vector<std::string> files;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      files.push_back(app + "\\" + cmp + name);
      SaveFile(files.back(), "x");
      Entry(cmp + ".CopyFiles", files.back());
    }
    Entry("InstalledFeature", "A" + std::to_string(resume));
    ASSERT_TRUE(Build());
    std::atomic<int> seen{0};
    std::atomic<int> seenWhileSuspended{-1};
    std::thread other;
    run.Events.BeforeItem = [&](const TUninstallItem&) {
      if (seen++ == 0) {
        // The first record suspends the pass; another thread looks a while later, then resumes
        // or aborts it.
        gate.Suspend();
        other = std::thread([&] {
          // A pass that did not wait would be through its three records long before this time is
          // up, and the count read next would be 3 instead of 1.
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          seenWhileSuspended = seen.load();
          if (resume)
            gate.Resume();
          else
            std::atomic_ref<bool>(abort).store(true);
        });
      }
      return 0;
    };

    const bool ok = UninstallFeature(run, "A" + std::to_string(resume));
    // The thread uses variables of this round by reference, so it must end before they do. It was
    // never started if no record came up, hence the test for joinable.
    if (other.joinable()) other.join();

    EXPECT_EQ(seenWhileSuspended.load(), 1);
    EXPECT_EQ(ok, resume);
    EXPECT_EQ(seen.load(), resume ? 3 : 1);
    const auto left = std::count_if(files.begin(), files.end(), [](const std::string& f) { return FileExists(f); });
    // The handler returned 0 for the first record, so its file is removed even in the aborted
    // round: three files less one leaves two.
    EXPECT_EQ(left, resume ? 0 : 2);
  }
}

TEST_F(WinUninstall, ASuspensionOutsideTheWorkerIsIgnoredAndEndsWithIt) {
  TWorkerGate gate;
  pass.Gate = &gate;
  gate.Suspend();  // no worker runs: nothing to suspend
  EXPECT_FALSE(gate.Suspended());
  Feature("A", {"Core"});
  const std::string file = app + "\\a.txt";
  SaveFile(file, "a");
  Entry("Core.CopyFiles", file);
  Entry("InstalledFeature", "A");
  ASSERT_TRUE(Build());
  bool suspendedInside = false;
  pass.Events.BeforeItem = [&](const TUninstallItem&) {
    gate.Suspend();  // at the last record: no record is left to wait before
    suspendedInside = gate.Suspended();
    return 0;
  };

  // A pass that waited after its last record would hang here, since nothing resumes the gate.
  EXPECT_TRUE(UninstallFeature(pass, "A"));
  EXPECT_TRUE(suspendedInside);
  EXPECT_FALSE(gate.Suspended());  // a later worker does not start suspended
  EXPECT_FALSE(FileExists(file));
}

}  // namespace
}  // namespace ky::test
