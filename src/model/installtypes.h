// Install types: finding the visible ones and applying one to the feature tree.
//
// Applying a type switches every top-level feature off and then enables the features the
// type lists, keeping the top-level features the user changed since the type was applied
// (UserChangedFeatures); choosing a different type forgets those changes.
#pragma once

#include <string>

#include "model/database.h"

namespace ky {

// The first visible install type whose ID equals `id` (ignoring case); an empty `id` finds
// the first visible type. `next` receives the first visible type after the result (none when
// the result is the last visible one, or when nothing is found).
TkyInstallType* FindInstallType(TkyInstallTypes* types, const std::string& id, TkyInstallType*& next);

// Makes the install type `id` active and applies its features; the OnInstallTypeChanged hook
// is called afterwards. False, with nothing changed, when there is no such type or its
// condition is false (a different `id` still empties UserChangedFeatures).
bool SetActiveInstallType(TkyMainDatabase* database, const std::string& id);

}  // namespace ky
