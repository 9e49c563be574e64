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

TEST_F(MaintenanceData, AFolderWithoutPackageInfoIsNoKeptPackage) {
  TKeptPackage read;
  EXPECT_FALSE(ReadKeptPackage(sys, "C:\\Nowhere\\", read));
  sys.AddFile("C:\\Program Files\\App\\Maintenance\\package.ini", "[Package]\r\n");
  EXPECT_FALSE(ReadKeptPackage(sys, "C:\\Program Files\\App\\Maintenance", read));
}

}  // namespace
}  // namespace ky::test
