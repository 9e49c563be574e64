// The shortcuts pass: the shortcuts of a component saved as shell links (or removed). Each
// link file is backed up and covered by its file action before it is written; its folders
// are created and recorded.
#pragma once

#include "install/passhost.h"

namespace ky {

class TkyComponent;

// The shortcuts of one component, in order. A link that cannot be saved shows "Error
// creating shortcut "%s"." and the pass goes on with the next one; the pass then gives false.
bool ShortcutsPass(TPassContext& ctx, TkyComponent& component);
// ShortcutsPass over every component.
bool ShortcutsPassAll(TPassContext& ctx);

}  // namespace ky
