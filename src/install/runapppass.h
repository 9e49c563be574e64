// The run-app pass: the programs of a component that run (or, for the uninstallation, are
// recorded) at one moment of the run.
#pragma once

#include <cstdint>

#include "install/passhost.h"
#include "model/enums.h"

namespace ky {

class TkyComponent;

// The moment as the plug-in interface numbers it: before_install 0, after_install 1,
// before_uninstall 2, after_uninstall 3, before_dialogs 4.
int32_t MomentNumber(TkyWhenStart when);

// The programs of one component for the moment, in order. before_uninstall and
// after_uninstall are only recorded in the install log (sections PreRunApp and RunApp);
// the others run, waited for unless dont_wait. False when a program with check_exitcode
// ended with another code than 0 (or could not be started). A run resumed inside the pass
// ("InstallStateData" set) passes over what ran before the restart.
bool RunAppsPass(TPassContext& ctx, TkyComponent& component, TkyWhenStart when);
// RunAppsPass over every component.
bool RunAppsPassAll(TPassContext& ctx, TkyWhenStart when);

}  // namespace ky
