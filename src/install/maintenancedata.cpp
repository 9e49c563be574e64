#include "install/maintenancedata.h"

#include <algorithm>
#include <set>

#include "install/changes.h"
#include "install/installlog.h"
#include "install/installsystem.h"
#include "sys/paths.h"

namespace ky {

namespace {

// Paths as the file system compares them.
using TPathSet = std::set<std::string>;

bool Below(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && SameText(std::string_view(path).substr(0, folder.size()), folder);
}

// The kept files and folders an earlier run recorded that the new files do not have: deleted,
// deepest folders last, and their records taken out of the log (whose own record gives them
// back on a rollback). A folder that holds something else stays with its record.
void RemoveStaleFiles(TInstallChanges& changes, TInstallSystem& sys, const std::string& target,
                      const TPathSet& files, const TPathSet& folders) {
  TInstallLog& log = changes.Log();
  if (log.Path().empty()) return;
  const std::string fileSection = LogSectionName(TLogSection::CopyFiles);
  for (const std::string& path : sys.IniKeys(log.Path(), fileSection)) {
    if (!Below(path, target) || files.count(UpperCase(path))) continue;
    if (sys.FileExists(path) && !changes.DeleteFile(path, TkyFlags{TkyFlag::dont_log}, "")) continue;
    log.DeleteLogRecord(fileSection, path);
  }
  const std::string folderSection = LogSectionName(TLogSection::CreateDirs);
  std::vector<std::string> stale;
  for (const std::string& path : sys.IniKeys(log.Path(), folderSection))
    if (Below(path, target) && !folders.count(UpperCase(RemoveBackslash(path)))) stale.push_back(path);
  // The deepest first: a folder below another one has the longer path.
  std::sort(stale.begin(), stale.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& path : stale)
    if (!sys.FolderExists(path) || changes.RemoveEmptyFolder(path, "")) log.DeleteLogRecord(folderSection, path);
}

}  // namespace

std::string MaintenanceFolder(const std::string& uninstallFolder) {
  return NormalPath(uninstallFolder) + kMaintenanceFolder + "\\";
}

bool KeepMaintenanceData(TInstallActions& actions, TInstallSystem& sys, const std::string& preparedFolder,
                         const std::vector<std::string>& files, const std::string& uninstallFolder,
                         const TKeptPackage& package) {
  TInstallChanges changes(actions);
  TInstallLog& log = changes.Log();
  const std::string target = MaintenanceFolder(uninstallFolder);
  const std::string info = target + kMaintenanceInfo;
  if (!changes.CreateFolder(target, true, "")) return false;
  TPathSet kept{UpperCase(info)}, folders{UpperCase(RemoveBackslash(target))};
  for (const std::string& relative : files) {
    const std::string to = target + relative;
    if (SameText(to, info)) continue;  // written below
    kept.insert(UpperCase(to));
    for (std::string folder = RemoveBackslash(ExtractFilePath(to)); Below(folder, RemoveBackslash(target));
         folder = RemoveBackslash(ExtractFilePath(folder)))
      folders.insert(UpperCase(folder));
    changes.CreateFolder(ExtractFilePath(to), true, "");
    // Already kept as it is: left alone (its record in the log stays).
    if (sys.SameContent(preparedFolder + relative, to)) {
      log.WriteLogEntry(LogSectionName(TLogSection::CopyFiles), to, "");
      continue;
    }
    if (!changes.InstallFile(preparedFolder + relative, to, {}, "")) return false;
  }
  RemoveStaleFiles(changes, sys, target, kept, folders);
  if (sys.FileExists(info) && sys.IniRead(info, "Package", "FileName", "") == package.FileName &&
      sys.IniRead(info, "Package", "SetupFile", "") == package.SetupFile) {
    sys.IniRelease(info);
    log.WriteLogEntry(LogSectionName(TLogSection::CopyFiles), info, "");
    return true;
  }
  sys.IniRelease(info);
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
