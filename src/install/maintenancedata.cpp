#include "install/maintenancedata.h"

#include "install/changes.h"
#include "install/installsystem.h"
#include "sys/paths.h"

namespace ky {

std::string MaintenanceFolder(const std::string& uninstallFolder) {
  return NormalPath(uninstallFolder) + kMaintenanceFolder + "\\";
}

bool KeepMaintenanceData(TInstallActions& actions, TInstallSystem& sys, const std::string& preparedFolder,
                         const std::vector<std::string>& files, const std::string& uninstallFolder,
                         const TKeptPackage& package) {
  TInstallChanges changes(actions);
  const std::string target = MaintenanceFolder(uninstallFolder);
  if (!changes.CreateFolder(target, true, "")) return false;
  for (const std::string& relative : files) {
    const std::string to = target + relative;
    changes.CreateFolder(ExtractFilePath(to), true, "");
    if (!changes.InstallFile(preparedFolder + relative, to, {}, "")) return false;
  }
  const std::string info = target + kMaintenanceInfo;
  changes.PrepareFile(info, {}, "");  // the file's record covers the entries written into it
  sys.IniWrite(info, "Package", "FileName", package.FileName, false);
  sys.IniWrite(info, "Package", "SetupFile", package.SetupFile, false);
  sys.IniRelease(info);
  return sys.FileExists(info);
}

bool ReadKeptPackage(TInstallSystem& sys, const std::string& maintenanceFolder, TKeptPackage& package) {
  const std::string info = NormalPath(maintenanceFolder) + kMaintenanceInfo;
  if (!sys.FileExists(info)) return false;
  package.FileName = sys.IniRead(info, "Package", "FileName", "");
  package.SetupFile = sys.IniRead(info, "Package", "SetupFile", "");
  sys.IniRelease(info);
  return !package.FileName.empty();
}

}  // namespace ky
