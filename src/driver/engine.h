// Engine-wide run state: one instance for the whole process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/cmdline.h"
#include "install/featureactions.h"
#include "install/uninstalldata.h"
#include "xml/object_list.h"

namespace ky {

struct EngineState {
  CommandLine commandLine;
  std::string setupFile;     // the setup executable whose packages are installed
  std::string workFolder;    // the private working folder, ending with "\"
  bool resuming = false;     // "/resume:" given (cleared again once the run continues as new)
  bool stopFlag = false;     // suspended for a restart: the working folder is kept
  bool endSessionStop = false;
  bool rebootNeeded = false;
  int32_t exitCode = 0;
  bool abortFlag = false;
  bool repair = false, modify = false, uninstall = false;
  bool allowModify = true, allowRepair = true;  // the package's limits on maintenance
  bool fromInstalledCopy = false;  // maintenance started from the installed uninstaller

  void* mainWindow = nullptr;
  void* mainIcon = nullptr;

  // The records saved with a suspended run beside the main database and the install
  // actions: the uninstall data and the feature actions of a maintenance run.
  std::unique_ptr<TUninstallData> uninstallData = TUninstallData::Create();
  std::unique_ptr<TFeaturesList> featureActions = TFeaturesList::Create();

  // The private subfolders of the working folder (fonts, assemblies, backups).
  std::string tempFontsPath, tempGACPath, tempBackupPath;
};

EngineState& Engine();

}  // namespace ky
