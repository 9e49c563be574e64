// The engine context: the engine-wide state of one run of the setup. The start-up (main.cpp)
// creates it and owns it; the driver's phases get it through their Run, and hand the passes,
// the plug-in host and the built-in functions what they need from it explicitly.
//
// Its services are connected when it is built (the install actions work on the Windows system
// with its server registration, the install log on the same system, the built-in functions on
// the plug-in host and the install log). The two process-wide entries reach it without a
// global: the hidden window's procedure through the window's pointer to `window`, the plug-in
// entry points through the host that the host's Attach installs (and Detach clears).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/cmdline.h"
#include "driver/language.h"
#include "driver/mainwnd.h"
#include "driver/packages.h"
#include "driver/runmode.h"
#include "driver/startupwork.h"
#include "functions/builtins.h"
#include "install/installactions.h"
#include "install/installlog.h"
#include "install/installsystem.h"
#include "plugins/events.h"
#include "plugins/host.h"
#include "sys/comreg.h"
#include "ui/msgbox.h"
#include "install/featureactions.h"
#include "install/uninstalldata.h"
#include "install/uninstallsystem.h"
#include "model/store_reader.h"
#include "sys/inicache.h"
#include "xml/object_list.h"

namespace ky {

class TEngine {
public:
  TEngine();
  ~TEngine();
  TEngine(const TEngine&) = delete;
  TEngine& operator=(const TEngine&) = delete;

  // The INI cache of the run (first: it outlives every part that reads or writes through it,
  // and writes its files out when the engine ends). Its objects keep the quotes of values.
  TIniCache ini;

  // ---- flags and paths of the run ----
  CommandLine commandLine;
  std::string setupFile;     // the setup executable whose packages are installed
  std::string workFolder;    // the private working folder, ending with "\"
  bool resuming = false;     // "/resume:" given (cleared again once the run continues as new)
  bool stopFlag = false;     // suspended for a restart: the working folder is kept
  bool endSessionStop = false;
  bool rebootNeeded = false;
  int32_t exitCode = 0;
  bool abortFlag = false;
  // The run's mode, derived once (ChooseMode); repair, modify and uninstall are its flags.
  TRunMode mode = TRunMode::FirstInstallation;
  bool repair = false, modify = false, uninstall = false;
  void SetRunMode(TRunMode m) {
    mode = m;
    repair = m == TRunMode::Repair;
    modify = m == TRunMode::Modification;
    uninstall = m == TRunMode::Uninstallation;
  }
  bool allowModify = true, allowRepair = true;  // the package's limits on maintenance
  bool fromInstalledCopy = false;  // maintenance started from the installed uninstaller
  bool mode64 = false;             // "Setup64bit": 64-bit registry view, servers through comregc.exe
  // How the server registration runs ".exe" servers and comregc.exe (empty: RunServerProgram).
  TServerProgramRunner serverPrograms;

  // The hidden main window and its icon, made when first needed (MainWindow, mainwnd.h) on
  // the main thread (the thread of the start-up).
  void* mainWindow = nullptr;
  void* mainIcon = nullptr;
  unsigned long mainThread = 0;
  bool mainWindowTried = false;

  // The records saved with a suspended run beside the main database and the install
  // actions: the uninstall data and the feature actions of a maintenance run.
  std::unique_ptr<TUninstallData> uninstallData = TUninstallData::Create();
  std::unique_ptr<TFeaturesList> featureActions = TFeaturesList::Create();

  // The private subfolders of the working folder (fonts, assemblies, backups), and the
  // start-up's work beside the main thread that makes them.
  std::string tempFontsPath, tempGACPath, tempBackupPath;
  TStartupWork startupWork;

  // The languages of the setup (read by the language command of the plug-ins).
  LanguageList languages;
  // The extractor library of the working folder.
  TExtractorLibrary extractor;

  // ---- services ----
  // The system the install actions and the install log change, with the COM registration
  // connected (in process; through WorkFolder + "comregc.exe" in the 64-bit mode).
  TInstallSystem& System() { return *system_; }
  // The uninstallation's system, and where registry and INI variables read (both through the
  // registry layer and `ini`).
  TUninstallSystem& UninstallSystem() { return *uninstallSystem_; }
  TkyStoreReader& Stores() { return *stores_; }
  // The install log and the record of every change of the run.
  TInstallLog installLog;
  TInstallActions& Actions() { return *actions_; }
  // Connects the install actions and the log to the run's main database (none at its end).
  void AttachInstallRecords(TkyMainDatabase* db);

  // The plug-in host, the progress event of the passes, the built-in functions' services,
  // the hooks of the hidden main window.
  TPluginHost host;
  // The run's message boxes: the title (the application's name once the language is chosen),
  // their extra style, their owner.
  TMessageBoxes boxes;
  TProgressEvents progress{host};
  TkyBuiltinServices functions;
  MainWindowHooks window;

private:
  std::unique_ptr<TInstallSystem> system_;
  std::unique_ptr<TUninstallSystem> uninstallSystem_;
  std::unique_ptr<TkyStoreReader> stores_;
  std::unique_ptr<TInstallActions> actions_;
};

}  // namespace ky
