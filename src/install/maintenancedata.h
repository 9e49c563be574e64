// What a maintenance run needs of the main package, kept beside the uninstaller: the
// uninstaller carries no package, and the setup file the product came from may be gone when
// the user removes the product. The folder "Maintenance" of the uninstall folder holds the
// main package's prepared files (its databases, language tables and plug-ins; never its data
// entries), "package.ini" (the package's name and the setup file it came from) and
// "variables" (the variables the setup file carried after its package).
#pragma once

#include <string>
#include <vector>

namespace ky {

class TInstallActions;
class TInstallSystem;

inline constexpr const char* kMaintenanceFolder = "Maintenance";
inline constexpr const char* kMaintenanceInfo = "package.ini";
inline constexpr const char* kMaintenanceVariables = "variables";

struct TKeptPackage {
  std::string FileName;   // the main package's name (the setup file's name without extension)
  std::string SetupFile;  // the setup file of the installation
};

// The folder of the kept data for an uninstall folder (with a trailing backslash).
std::string MaintenanceFolder(const std::string& uninstallFolder);

// Brings the maintenance folder of uninstallFolder to the files (paths relative to
// preparedFolder, which ends with a backslash; the container's variables among them as
// "variables" when it has any) and writes its "package.ini", after a first installation and
// after every later run that installs: a kept file that already holds the same bytes is left as
// it is, any other is copied over (its old copy backed up by its record); the kept files and
// folders of an earlier run that these files no longer have (the install log's records without
// component below the folder) are deleted and their records taken out of the log. Every folder
// and file is recorded first (no component, logged), so that a rollback gives back the earlier
// kept files exactly and the uninstallation removes them with the installation's own files.
// False when a copy fails.
bool KeepMaintenanceData(TInstallActions& actions, TInstallSystem& sys, const std::string& preparedFolder,
                         const std::vector<std::string>& files, const std::string& uninstallFolder,
                         const TKeptPackage& package);

// Reads "package.ini" of a maintenance folder; false when it is missing or names no package.
bool ReadKeptPackage(TInstallSystem& sys, const std::string& maintenanceFolder, TKeptPackage& package);

}  // namespace ky
