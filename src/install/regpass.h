// The registry pass: the registry values of a component written (or removed), each write
// recorded first with the value it replaces.
#pragma once

#include "install/passhost.h"

namespace ky {

class TkyComponent;

// The registry values of one component, in order. False when a value could not be written
// ("Error changing registry data." was shown).
bool AddRegPass(TPassContext& ctx, TkyComponent& component);
// AddRegPass over every component.
bool AddRegPassAll(TPassContext& ctx);

}  // namespace ky
