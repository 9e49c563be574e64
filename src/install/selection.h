// Which components a run installs: the feature selection turned into marks on the main
// database's components.
#pragma once

#include <functional>
#include <string>

namespace ky {

class TkyMainDatabase;
class TkyFeature;

// Calls visit for every visible feature of the main feature list in pre-order.
void ForEachVisibleFeature(TkyMainDatabase* db, const std::function<void(TkyFeature*)>& visit);

// Marks every component whose condition holds (a project without features).
void SelectAllComponents(TkyMainDatabase* db);

// Marks the components the feature refers to whose condition holds. False when a reference
// names no component; missingID is then that reference.
bool SelectComponents(TkyMainDatabase* db, TkyFeature* feature, std::string& missingID);

}  // namespace ky
