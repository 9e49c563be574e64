// The INI pass: the INI entries of a component written (or removed). The file is backed up
// (or, when the run creates it, recorded for removal) before its first change.
#pragma once

#include "install/passhost.h"

namespace ky {

class TkyComponent;

// The INI entries of one component, in order. False when an entry could not be written
// ("Error changing ini-file "%s"." was shown). The INI cache is written out at the end.
bool AddIniPass(TPassContext& ctx, TkyComponent& component);
// AddIniPass over every component.
bool AddIniPassAll(TPassContext& ctx);

}  // namespace ky
