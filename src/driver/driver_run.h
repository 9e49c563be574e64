// What one run of the driver holds between its phases, and the phases themselves.
#pragma once

#include <memory>
#include <string>

#include "expr/ky_evaluator.h"
#include "model/database.h"
#include "sys/handles.h"

namespace ky {

extern const char kUninstallKey[];

// What one run holds between its phases.
struct Run {
  bool result = false;
  bool started = false;          // EV_START was sent: EV_FINISH is owed
  bool rollbackAllowed = false;
  bool installationReached = false;  // the installation step began (its changes may stay)
  bool silentSettingsFound = false;
  std::string appID;
  std::string productKey;
  std::string savedCurrentFolder;
  WinHandle instanceMutex;
  ModuleHandle sfcLibrary;
  void* sfcIsFileProtected = nullptr;
  TkyEvaluator evaluator;
  std::unique_ptr<TkyMainDatabase> db;
  std::unique_ptr<TkySilentSettings> silent = TkySilentSettings::Create(nullptr);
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

}  // namespace ky
