// The mode of a run, derived once: a first installation, or one of the maintenance runs of an
// installed product. The variables "InstallMode" (0 first installation, 1 uninstallation,
// 2 maintenance) and "MaintenanceMode" (0 none, 1 modification, 2 repair) and the database's
// InstallMode are its other forms.
#pragma once

#include "model/enums.h"

namespace ky {

enum class TRunMode { FirstInstallation, Modification, Repair, Uninstallation };

// The mode the two variables name (a maintenance run without a maintenance mode installs).
constexpr TRunMode RunModeOfVariables(int installMode, int maintenanceMode) {
  if (installMode == 1) return TRunMode::Uninstallation;
  if (installMode == 2 && maintenanceMode == 2) return TRunMode::Repair;
  if (installMode == 2 && maintenanceMode == 1) return TRunMode::Modification;
  return TRunMode::FirstInstallation;
}

// The mode a saved database names (a suspended run resumed).
constexpr TRunMode RunModeOfDatabase(TkyInstallMode mode) {
  switch (mode) {
    case imRepair: return TRunMode::Repair;
    case imUninstallMode: return TRunMode::Uninstallation;
    case imAddRemove: return TRunMode::Modification;
    default: return TRunMode::FirstInstallation;
  }
}

// The variables' values of a mode.
constexpr int InstallModeVariable(TRunMode mode) {
  return mode == TRunMode::FirstInstallation ? 0 : mode == TRunMode::Uninstallation ? 1 : 2;
}
constexpr int MaintenanceModeVariable(TRunMode mode) {
  return mode == TRunMode::Repair ? 2 : mode == TRunMode::Modification ? 1 : 0;
}

// The database's form; a first installation leaves the database's value as it is.
constexpr TkyInstallMode DatabaseInstallMode(TRunMode mode, TkyInstallMode current) {
  switch (mode) {
    case TRunMode::Repair: return imRepair;
    case TRunMode::Uninstallation: return imUninstallMode;
    case TRunMode::Modification: return imAddRemove;
    case TRunMode::FirstInstallation: break;
  }
  return current;
}

}  // namespace ky
