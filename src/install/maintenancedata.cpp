#include "install/maintenancedata.h"

#include "install/installactions.h"
#include "install/installsystem.h"
#include "sys/paths.h"

namespace ky {

std::string MaintenanceFolder(const std::string& uninstallFolder) {
  return NormalPath(uninstallFolder) + kMaintenanceFolder + "\\";
}

bool KeepMaintenanceData(TInstallActions& actions, TInstallSystem& sys, const std::string& preparedFolder,
                         const std::vector<std::string>& files, const std::string& uninstallFolder,
                         const TKeptPackage& package) {
  const std::string target = MaintenanceFolder(uninstallFolder);
  if (!actions.ForceFolders(target, true, "")) return false;
  for (const std::string& relative : files) {
    const std::string to = target + relative;
    actions.ForceFolders(ExtractFilePath(to), true, "");
    TInstallFile* action = actions.AddFileAction(to, {}, "", true);
    if (!sys.CopyFile(preparedFolder + relative, action->InUse ? action->TmpFileName : to)) return false;
  }
  const std::string info = target + kMaintenanceInfo;
  actions.AddFileAction(info, {}, "", true);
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
