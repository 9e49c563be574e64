// What the item passes share: the walk over the components, the expansion of an item's texts
// in its component's scope.
#pragma once

#include <functional>
#include <string>

#include "install/passhost.h"

namespace ky {

class TkyComponent;

// Visits the main database's components in list order; stops at the first one whose pass
// gives false (the result is then false), or after a component when the stop flag is set.
bool ForEachComponent(TPassContext& ctx, const std::function<bool(TkyComponent&)>& pass);

// The text substituted (references expanded) in the scope of the component's package, or of
// the main database when the component has no package there.
std::string ExpandIn(TkyComponent& component, const std::string& text);

}  // namespace ky
