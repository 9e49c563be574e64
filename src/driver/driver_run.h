// What one run of the driver holds between its phases, and the phases themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "expr/ky_evaluator.h"
#include "install/featureactions.h"
#include "install/installrun.h"
#include "install/uninstalldata.h"
#include "model/database.h"
#include "sys/handles.h"

namespace ky {

class TEngine;


// What one run holds between its phases, beside the engine context.
struct Run {
  explicit Run(TEngine& e) : engine(e) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  TEngine& engine;
  bool result = false;
  bool started = false;          // EV_START was sent: EV_FINISH is owed
  bool rollbackAllowed = false;
  bool installationReached = false;  // the installation step began (its changes may stay)
  bool silentSettingsFound = false;
  std::string appID;
  std::string productKey;
  std::string savedCurrentFolder;
  WinHandle instanceMutex;
  TkyEvaluator evaluator;
  std::unique_ptr<TkyMainDatabase> db;
  std::unique_ptr<TkySilentSettings> silent = TkySilentSettings::Create(nullptr);
  // What the installation passes work with.
  TInstallRun install;
  // Maintenance: the main package taken from the files kept beside the uninstaller (its setup
  // file was gone), and that setup file. (The uninstall data is the engine's.)
  bool fromKeptData = false;
  std::string keptSetupFile;
  uint64_t removeDone = 0, removeTotal = 0;
};

TkyPackage* MainPackage(Run& run);

// Phases 2 and 3 (driver_start.cpp). False means stop.
void ApplyVariableOverrides(Run& run);
bool ReadMainPackage(Run& run);
bool ModeAndSettings(Run& run);

// Phases 4 to 8 (driver_wizard.cpp). False means stop.
bool CheckLaunchConditions(Run& run);
bool PluginsAndSelection(Run& run);
bool ChooseMode(Run& run);
bool ChecksAndStart(Run& run);
bool ComponentsAndPackages(Run& run);
bool DialogsToInstallation(Run& run);
// Phase 6's pass: the before-dialogs programs of the main package's components.
bool RunAppsBeforeDialogs(Run& run);

// Phase 8 from the progress totals on (driver_install.cpp): the installation itself, then
// EV_AFTERINSTALL, the final dialogs and the reboot question. False means the run failed.
void ConnectInstallation(Run& run);
bool Installation(Run& run);
// Maintenance (driver_maintenance.cpp). False means stop.
// Phase 2 of a program without a package beside the kept data of an installed product: the
// main package is the recorded setup file, or, when that is gone, the kept files, which then
// stand in for the prepared package (prepared := true).
bool ReadInstalledCopyPackage(Run& run, TkyPackage* main, bool& prepared);
// Phase 4 of a repair or modification from the installed copy: the recorded setup file, asked
// for (Strings.19) while it is missing; Cancel sets the abort flag.
bool UseInstalledSourceFile(Run& run);
// Phase 7 of a modification or uninstallation: the uninstall data from the install log; a
// missing or damaged log is reported.
bool BuildMaintenanceData(Run& run);
// Phase 8 of an installation with uninstall data, after the uninstaller: the main package's
// prepared files kept beside it (KeepMaintenanceData). False after the copy failed.
bool KeepMainPackage(Run& run, const std::string& uninstallFolder);
// Phase 8: the whole uninstallation, and the removal of one feature, in their worker threads.
bool UninstallProduct(Run& run, uint64_t& done, uint64_t& total);
bool RemoveFeature(Run& run, const std::string& featureID, uint64_t& done, uint64_t& total, const uint64_t& unit);

}  // namespace ky
