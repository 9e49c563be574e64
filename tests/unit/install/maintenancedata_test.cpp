// The main package's prepared files kept beside the uninstaller: copied and recorded so that
// rollback takes them back and the uninstallation removes them; read back by a maintenance run.
#include <gtest/gtest.h>

#include "install/install_fixture.h"
#include "install/maintenancedata.h"

namespace ky::test {
namespace {

class MaintenanceData : public InstallFixture {
protected:
  static constexpr const char* kPrepared = "C:\\TEMP\\WORK\\setup\\";
  static constexpr const char* kUninstall = "C:\\Program Files\\App\\";
};

TEST_F(MaintenanceData, KeptFilesAreCopiedRecordedAndGoWithRollback) {
  sys.AddFile(std::string(kPrepared) + "maindb", "db");
  sys.AddFile(std::string(kPrepared) + "languages", "lng");
  sys.AddFile(std::string(kPrepared) + "plugins\\wizard.dll", "MZ");
  sys.AddFile(std::string(kPrepared) + "variables", "<variables/>");
  StartLog();
  const auto before = sys.s;

  ASSERT_TRUE(KeepMaintenanceData(*actions, sys, kPrepared, {"maindb", "languages", "plugins\\wizard.dll", "variables"},
                                  kUninstall, {"setup", "D:\\Downloads\\setup.exe"}));

  const std::string kept = MaintenanceFolder(kUninstall);
  EXPECT_EQ(kept, "C:\\Program Files\\App\\Maintenance\\");
  EXPECT_EQ(sys.Content(kept + "maindb"), "db");
  EXPECT_EQ(sys.Content(kept + "plugins\\wizard.dll"), "MZ");
  EXPECT_EQ(sys.Content(kept + "variables"), "<variables/>");
  TKeptPackage read;
  ASSERT_TRUE(ReadKeptPackage(sys, kept, read));
  EXPECT_EQ(read.FileName, "setup");
  EXPECT_EQ(read.SetupFile, "D:\\Downloads\\setup.exe");

  actions->WriteLog();
  const std::string text = LogText();
  // In the sections without component, which the uninstallation empties at its end.
  const size_t files = text.find("[CopyFiles]\r\n");
  ASSERT_NE(files, std::string::npos) << text;
  for (const char* f : {"maindb=", "languages=", "plugins\\wizard.dll=", "variables=", "package.ini="})
    EXPECT_NE(text.find(kept + f, files), std::string::npos) << f << "\n" << text;
  EXPECT_NE(text.find("C:\\Program Files\\App\\Maintenance\\plugins="), std::string::npos) << text;

  actions->Rollback();
  sys.IniReleaseAll();
  EXPECT_EQ(sys.s.files, before.files);
}

// A later run (a newer package repairs the product) keeps the files of the package that ran:
// what changed is copied over, what is the same is left alone, what the package no longer has
// goes with its log records; a rollback gives back the earlier kept files and log exactly.
TEST_F(MaintenanceData, ALaterRunKeepsItsOwnPackageAndRollbackGivesTheEarlierOneBack) {
  const std::string prepared = kPrepared;
  sys.AddFile(prepared + "maindb", "db 1");
  sys.AddFile(prepared + "languages", "lng");
  sys.AddFile(prepared + "plugins\\0\\wizard.dll", "MZ wizard");
  sys.AddFile(prepared + "plugins\\1\\spy.dll", "MZ spy");
  sys.AddFile(prepared + "variables", "<variables/>");
  StartLog();
  ASSERT_TRUE(KeepMaintenanceData(*actions, sys, kPrepared,
                                  {"languages", "maindb", "plugins\\0\\wizard.dll", "plugins\\1\\spy.dll", "variables"},
                                  kUninstall, {"setup", "D:\\Downloads\\setup.exe"}));
  actions->WriteLog();
  sys.IniReleaseAll();

  // The next run: a newer package without the second plug-in and without variables.
  actions = TInstallActions::Create();
  actions->Attach(db.get(), &sys, &log);
  SetVariable(db.get(), "InstallMode", "2");
  sys.AddFile(prepared + "maindb", "db 2");
  sys.DeleteFile(prepared + "plugins\\1\\spy.dll");
  sys.DeleteFile(prepared + "variables");
  const auto before = sys.s;
  StartLog();

  ASSERT_TRUE(KeepMaintenanceData(*actions, sys, kPrepared, {"languages", "maindb", "plugins\\0\\wizard.dll"},
                                  kUninstall, {"setup", "E:\\setup.exe"}));

  const std::string kept = MaintenanceFolder(kUninstall);
  EXPECT_EQ(sys.Content(kept + "maindb"), "db 2");
  EXPECT_FALSE(sys.FileExists(kept + "plugins\\1\\spy.dll"));
  EXPECT_FALSE(sys.FolderExists(kept + "plugins\\1"));
  EXPECT_TRUE(sys.FolderExists(kept + "plugins\\0"));
  EXPECT_FALSE(sys.FileExists(kept + "variables"));
  TKeptPackage read;
  ASSERT_TRUE(ReadKeptPackage(sys, kept, read));
  EXPECT_EQ(read.SetupFile, "E:\\setup.exe");
  // The same bytes are not written again.
  EXPECT_EQ(actions->FindFileAction(kept + "languages"), nullptr);
  EXPECT_EQ(actions->FindFileAction(kept + "plugins\\0\\wizard.dll"), nullptr);
  actions->WriteLog();
  const std::string text = LogText();
  for (const char* f : {"maindb=", "languages=", "plugins\\0\\wizard.dll=", "package.ini=", "plugins="})
    EXPECT_NE(text.find(kept + f), std::string::npos) << f << "\n" << text;
  for (const char* f : {"spy.dll", "plugins\\1", "variables"})
    EXPECT_EQ(text.find(f), std::string::npos) << f << "\n" << text;

  // A failed run: the cache written out, then the rollback.
  sys.IniReleaseAll();
  actions->Rollback();
  sys.IniReleaseAll();
  EXPECT_EQ(sys.s.files, before.files);
  EXPECT_EQ(sys.s.folders, before.folders);
}

// Nothing changed since the last run: nothing is written, nothing recorded but the log.
TEST_F(MaintenanceData, AnUnchangedPackageChangesNothing) {
  sys.AddFile(std::string(kPrepared) + "maindb", "db");
  StartLog();
  ASSERT_TRUE(KeepMaintenanceData(*actions, sys, kPrepared, {"maindb"}, kUninstall, {"setup", "D:\\setup.exe"}));
  actions->WriteLog();
  sys.IniReleaseAll();
  const auto before = sys.s;
  actions = TInstallActions::Create();
  actions->Attach(db.get(), &sys, &log);
  ASSERT_TRUE(KeepMaintenanceData(*actions, sys, kPrepared, {"maindb"}, kUninstall, {"setup", "D:\\setup.exe"}));
  EXPECT_EQ(actions->Count(), 0);
  sys.IniReleaseAll();
  EXPECT_EQ(sys.s, before);
}

TEST_F(MaintenanceData, AFolderWithoutPackageInfoIsNoKeptPackage) {
  TKeptPackage read;
  EXPECT_FALSE(ReadKeptPackage(sys, "C:\\Nowhere\\", read));
  sys.AddFile("C:\\Program Files\\App\\Maintenance\\package.ini", "[Package]\r\n");
  EXPECT_FALSE(ReadKeptPackage(sys, "C:\\Program Files\\App\\Maintenance", read));
}

}  // namespace
}  // namespace ky::test
