// The end of a failed run: the changes of the installation undone, unless the project or a
// plug-in keeps them.
#pragma once

#include "install/productkey.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ky {

class TInstallActions;
class TkyMainDatabase;

// How the rollback talks to the plug-ins. Empty members do nothing (SendRollback: answers 0).
struct TRollbackEvents {
  std::function<void()> ShowStatus;       // the status text of the rollback
  std::function<int32_t()> SendRollback;  // EV_ROLLBACK; non-zero keeps every change
  std::function<void()> HideStatus;
};

// "Reboot" := 0. With rollbackAllowed (not "DisableRollback", taken before the installation
// step): the INI cache is written out and cleared; unless the run is an uninstallation
// ("InstallMode" 1) the status is shown and EV_ROLLBACK sent; when no plug-in answers
// non-zero the actions are rolled back and, for a first installation ("InstallMode" 0) of a
// product that was not installed before ("AppInstalled" false), the product's Add/Remove
// Programs keys (HKLM and HKCU ...\Uninstall\ + "AppID", default "App") are deleted with their
// subkeys; the status is hidden, also when an exception passes. A log
// file that only this run's cached entries made (no file action records it) is removed with
// the folders its writing created. True when the changes were rolled back.
bool RollbackFailedRun(TkyMainDatabase* db, TInstallActions& actions, bool rollbackAllowed,
                       const TRollbackEvents& events);

}  // namespace ky
