// The product's registration and the uninstaller copy against the real registry and files.
#include "install/product.h"

#include "install/oldrefs.h"
#include "install/pass_fixture_win.h"
#include "model/feature_classes.h"
#include "model/features.h"
#include "sys/faults.h"

namespace ky::test {
namespace {

// Works on the real uninstall keys, so every test gets an AppID made from its own name. The
// fixture's clean-up covers only the key in Root, which is why the destructor here deletes the
// HKLM and HKCU entries itself.
class Product : public PassFixture {
protected:
  Product() {
    appID = std::string("KyPassTest.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    SetVariable(db.get(), "AppID", appID);
    hklm = std::string("HKLM") + kUninstallKeyPath + appID;
    hkcu = std::string("HKCU") + kUninstallKeyPath + appID;
  }
  ~Product() override {
    DeleteKey(hklm, true);
    DeleteKey(hkcu, true);
  }
  // The key's values, "name=text", sorted (Wine enumerates them by name).
  std::vector<std::string> Values(const std::string& key) {
    PrefixSnapshot s;
    std::vector<std::string> out;
    HKEY k = nullptr;
    const bool machine = key.rfind("HKLM", 0) == 0;
    // Both root names are four letters, so cutting five characters removes the name and its
    // backslash.
    if (RegOpenKeyExA(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key.substr(5).c_str(), 0, KEY_READ, &k) !=
        ERROR_SUCCESS)
      return out;
    for (DWORD i = 0;; ++i) {
      char name[512], data[4096];
      DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
      if (RegEnumValueA(k, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) !=
          ERROR_SUCCESS)
        break;
      // The stored size counts the closing null, which is cut off; the test for zero keeps empty
      // data from giving a negative length. A type other than REG_SZ is put in front of the name,
      // so a number stored in place of a text fails the comparison.
      out.push_back(std::string(type == REG_SZ ? "" : "type" + std::to_string(type) + " ") + name + "=" +
                    std::string(data, dataSize ? dataSize - 1 : 0));
    }
    RegCloseKey(k);
    std::sort(out.begin(), out.end());
    return out;
  }
  TkyFeature* Feature(TkyFeatures* list, const std::string& id, bool on) {
    auto* f = list->AddNew<TkyFeature>();
    f->ID = id;
    SetState(f, on, false);
    return f;
  }
  TProductPaths Paths(uint32_t major) {
    return TProductPaths{scratch / "App\\", "D:\\Media\\setup.exe", major};
  }
  std::string appID, hklm, hkcu;
  std::unique_ptr<TkySilentSettings> silentSettings = TkySilentSettings::Create(nullptr);
};

TEST_F(Product, TheEntryHoldsTheValuesOfTheTable) {
  const std::string logFile = scratch / "App\\install.log";
  StartLog(logFile);
  SetVariable(db.get(), "AppName", "Demo App");
  SetVariable(db.get(), "InstallPath", "C:\\Program Files\\Demo");
  SetVariable(db.get(), "Date", "12/18/2026");
  SetVariable(db.get(), "CompanyName", "Acme");
  SetVariable(db.get(), "AppVersion", "1.2");
  SetVariable(db.get(), "AppComments", "");  // empty: not written
  SetVariable(db.get(), "BuildTimeStamp", "123");
  const std::string silent = scratch / "App\\install.sss";
  // The slash binds before the plus, so the path is complete before the quotes are put around it.
  const std::string command = "\"" + scratch / "App\\Uninstall.exe" + "\" \"" + logFile + "\"";
  const struct {
    uint32_t major;
    std::vector<std::string> values;
  } cases[] = {
      {5, {"=", "DisplayName=Demo App", "ModifyPath=" + command, "UninstallString=" + command + " -u",
           "InstallLocation=C:\\Program Files\\Demo", "InstallSourceFile=D:\\Media\\setup.exe",
           "InstallDate=12/18/2026", "Publisher=Acme", "DisplayVersion=1.2", "BuildTimeStamp=123",
           "SilentSettings=" + silent}},
      {4, {"=", "DisplayName=Demo App", "UninstallString=" + command, "InstallLocation=C:\\Program Files\\Demo",
           "InstallSourceFile=D:\\Media\\setup.exe", "InstallDate=12/18/2026", "Publisher=Acme",
           "DisplayVersion=1.2", "BuildTimeStamp=123", "SilentSettings=" + silent}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.major);
    // Without this the ModifyPath of the first case would still be in the key when the second is
    // listed.
    DeleteKey(hklm, true);
    EXPECT_EQ(RegisterProduct(ctx, *silentSettings, Paths(c.major)), hklm);
    std::vector<std::string> expected = c.values;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Values(hklm), expected);
    EXPECT_FALSE(KeyExists(hkcu));
  }
  // the display name falls back to the application's name only when it is not given itself
  SetVariable(db.get(), "UninstallDisplayName", "Shown %AppVersion%");
  RegisterProduct(ctx, *silentSettings, Paths(5));
  EXPECT_EQ(ReadParam(hklm, "DisplayName", ""), "Shown 1.2");
}

TEST_F(Product, AMachineThatRefusesHklmGetsTheEntryUnderHkcu) {
  StartLog(scratch / "install.log");
  FaultPlan plan;
  // Only the creation of the HKLM key is made to fail; the returned key tells the caller which
  // root took the entry.
  plan.FailOn(FaultPoint::KeyCreate, hklm);
  EXPECT_EQ(RegisterProduct(ctx, *silentSettings, Paths(5)), hkcu);
  EXPECT_FALSE(KeyExists(hklm));
  EXPECT_EQ(ReadParam(hkcu, "SilentSettings", ""), scratch / "install.sss");
}

TEST_F(Product, TheSilentSettingsHoldTheUsersValuesAndTheInstalledFeatures) {
  StartLog(scratch / "install.log");
  // Given a value so that their absence from the saved file shows they were left out, not that
  // they were never set.
  for (const char* name : {"AppID", "Reboot", "LogFile", "EventParams", "PswCheckHash", "SilentMode"})
    SetVariable(db.get(), name, "x");
  // AppID names the registry key: left at x, the entry would be written outside the keys the
  // destructor deletes.
  SetVariable(db.get(), "AppID", appID);
  SetVariable(db.get(), "UserChoice", "kept");
  auto* hidden = db->Variables->AddNew<TkyVariable>();
  hidden->Name = "NotForThisSystem";
  hidden->Value = "v";
  // A condition of 0 is false, and the fixture has conditions enabled, so the variable must not
  // reach the file.
  hidden->Condition = "0";
  TkyFeature* main = Feature(db->Features.get(), "Main", true);
  Feature(main->Features.get(), "Docs", true);
  Feature(main->Features.get(), "Extras", false);
  TkyFeature* partial = Feature(db->Features.get(), "Partial", true);
  Feature(partial->Features.get(), "PartOn", true);
  Feature(partial->Features.get(), "PartOff", false);
  // Works the parent's state out from its children, one on and one off, which the assertion below
  // relies on.
  RecalcState(partial);
  ASSERT_EQ(State(*partial), fsPartial);
  db->ActiveInstallType = "Custom";

  RegisterProduct(ctx, *silentSettings, Paths(5));

  auto loaded = TkySilentSettings::Create(nullptr);
  ASSERT_TRUE(loaded->LoadFromFile(scratch / "install.sss", "silentsettings"));
  std::vector<std::string> variables, features;
  for (int i = 0; i < loaded->Variables->Count(); ++i) variables.push_back(loaded->Variables->Item(i)->Name);
  for (int i = 0; i < loaded->Features->Count(); ++i) features.push_back(loaded->Features->ItemAs<TkyFeature>(i)->ID);
  for (int k = 0; k < kSilentExcludedCount; ++k)
    EXPECT_EQ(std::count(variables.begin(), variables.end(), kSilentExcludedVariables[k]), 0)
        << kSilentExcludedVariables[k];
  EXPECT_EQ(std::count(variables.begin(), variables.end(), "UserChoice"), 1);
  EXPECT_EQ(std::count(variables.begin(), variables.end(), "NotForThisSystem"), 0);
  // The tree is flattened into one list of the features that are fully on. Partial is missing
  // although its child PartOn is there, and the log names the same three.
  EXPECT_EQ(features, (std::vector<std::string>{"Main", "Docs", "PartOn"}));
  EXPECT_EQ(loaded->ActiveInstallType, "Custom");
  EXPECT_EQ(LogText(), "[InstalledFeature]\r\nMain=\r\nDocs=\r\nPartOn=\r\n\r\n");
}

TEST_F(Product, TheUninstallerIsAByteCopyAndAnEarlierOneComesBackWithRollback) {
  // The length is given because of the null in the middle: 10 characters, the null and 5 more make
  // 16, while a plain literal would stop at 10.
  const std::string source = scratch.Write("Resume.exe", std::string("MZ runtime\0bytes", 16));
  const std::string target = scratch / "App\\Sub\\Uninstall.exe";
  const PrefixSnapshot empty = Snapshot();
  // A missing source is no error: the call succeeds and records nothing.
  EXPECT_TRUE(InstallUninstaller(ctx, scratch / "none.exe", target));
  EXPECT_EQ(actions->Count(), 0);
  ASSERT_TRUE(InstallUninstaller(ctx, source, target));
  EXPECT_EQ(scratch.Read("App\\Sub\\Uninstall.exe"), std::string("MZ runtime\0bytes", 16));
  actions->Rollback();
  EXPECT_EQ(SnapshotDiff(empty, Snapshot()), "");

  CreateFolder(scratch / "App\\Sub");
  scratch.Write("App\\Sub\\Uninstall.exe", "earlier");
  const PrefixSnapshot before = Snapshot();
  ASSERT_TRUE(InstallUninstaller(ctx, source, target));
  // The copy was recorded before the log was started, but WriteLog runs only inside LogText, so
  // the empty text covers the copy too.
  StartLog(scratch / "install.log");
  EXPECT_EQ(LogText(), "");  // never listed in the log
  actions->Rollback();
  EXPECT_EQ(SnapshotDiff(before, Snapshot()), "");

  FaultPlan plan;
  plan.FailOn(FaultPoint::FileCopy, target);
  EXPECT_FALSE(InstallUninstaller(ctx, source, target));
  EXPECT_EQ(errors(), (std::vector<std::string>{"Cannot copy system file \"" + target + "\"."}));
}

TEST_F(Product, OldReferencesOfAnEarlierLogAreRemovedAndTheirLinksComeBackWithRollback) {
  const std::string logFile = scratch.Write("old.log", "");
  CreateFolder(scratch / "Menu");
  const std::string link = scratch.Write("Menu\\Old.lnk", "old link");
  // Only the .lnk is named in the log; the .pif of the same name beside it has to go as well.
  const std::string pif = scratch.Write("Menu\\Old.pif", "old pif");
  CreateFolder(scratch / "Empty\\Deeper");
  CreateFolder(scratch / "Full");
  scratch.Write("Full\\user.txt", "mine");
  const std::string otherKey = root + "\\Keep";
  WriteParamString(hklm + "\\Sub", "v", "1");
  WriteParamString(otherKey, "v", "1");
  // Empty is listed before Empty\Deeper but can go only after it. Both keys are listed and hold
  // data, yet just the product's own is deleted, and Full stays because of the user's file.
  SaveFile(logFile, "[Core.Shortcuts]\r\n" + link + "=\r\n\r\n"
                    "[Core.CreateDirs]\r\n" + scratch / "Empty" + "=\r\n" + scratch / "Empty\\Deeper" + "=\r\n" +
                    scratch / "Full" + "=\r\n\r\n"
                    "[Core.CreateKeys]\r\n" + otherKey + "=\r\n" + hklm + "=\r\n\r\n");
  // The path alone is enough to find the old records; logging stays off.
  log.SetPath(logFile);

  RemoveOldReferences(ctx);

  EXPECT_FALSE(FileExists(link));
  EXPECT_FALSE(FileExists(pif));
  EXPECT_FALSE(FolderExists(scratch / "Empty"));
  EXPECT_TRUE(FileExists(scratch / "Full\\user.txt"));
  EXPECT_FALSE(KeyExists(hklm));
  EXPECT_TRUE(KeyExists(otherKey));
  actions->Rollback();
  EXPECT_EQ(scratch.Read("Menu\\Old.lnk"), "old link");
  EXPECT_EQ(scratch.Read("Menu\\Old.pif"), "old pif");
  // the removed folders and the deleted product key come back too
  EXPECT_TRUE(FolderExists(scratch / "Empty\\Deeper"));
  EXPECT_EQ(ReadParam(hklm + "\\Sub", "v", ""), "1");
}

}  // namespace
}  // namespace ky::test
