// The installation sequence (RunInstallation): password, folders, free space, the install
// log, the programs before the installation, the file step, the server registrations, the
// passes of the other item kinds and the product registration, and the end at 100 %.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "model/enums.h"

namespace ky {

struct TInstallRun;

// The passes of the sequence that are built beside this one: the registry values, INI
// entries, shortcuts, environment variables and programs, the uninstaller and the product's
// Add/Remove Programs entry. A pass that is not connected is not part of this build: a run
// that needs it (its items exist, or uninstall data is wanted) fails with a message naming it.
struct TInstallationPasses {
  std::function<bool(TInstallRun& run, TkyWhenStart when)> RunAppsPass;
  std::function<bool(TInstallRun& run)> AddRegPass;
  std::function<bool(TInstallRun& run)> AddIniPass;
  std::function<bool(TInstallRun& run)> ShortcutsPass;
  std::function<bool(TInstallRun& run)> EnvVarsPass;
  std::function<void(TInstallRun& run)> RemoveOldReferences;
  // "Resume.exe" of the working folder installed as "Uninstall.exe" in the uninstall folder.
  std::function<bool(TInstallRun& run, const std::string& uninstallFolder)> InstallUninstaller;
  // What a maintenance run needs of the main package, kept beside the uninstaller: after the
  // uninstaller, also in a run from the installed copy (which keeps its own program), so that
  // the kept files are those of the package that ran. Not connected: nothing is kept.
  std::function<bool(TInstallRun& run, const std::string& uninstallFolder)> KeepMaintenanceData;
  // The Add/Remove Programs entry and the maintenance data.
  std::function<bool(TInstallRun& run)> RegisterProduct;
  // Saves the run's state with the state to resume at and sets the stop flag (a restart is
  // needed because a file was in use).
  std::function<void(TInstallRun& run, TkyInstallState state)> SuspendForRestart;
};

// The whole sequence; false when the installation failed (the driver rolls back).
bool RunInstallation(TInstallRun& run, const TInstallationPasses& passes);

// The free space in kilobytes for a folder that may not exist yet: that of its nearest
// existing parent.
uint64_t FreeSpaceForFolder(const std::string& folder);

}  // namespace ky
