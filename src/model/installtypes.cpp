/*
 * Looks up install types and applies one to the feature tree. Both functions consider only types
 * whose condition holds. Applying runs in a fixed order: all top-level features are switched off,
 * the listed ones are enabled, and then parent states are recalculated.
 */
#include "model/installtypes.h"

#include "model/condition.h"
#include "model/features.h"
#include "xml/text.h"

namespace ky {

TkyInstallType* FindInstallType(TkyInstallTypes* types, const std::string& id, TkyInstallType*& next) {
  next = nullptr;
  if (!types) return nullptr;
  TkyInstallType* found = nullptr;
  // A matching type with a false condition does not end the search; a later one with the same ID
  // can still be found.
  for (int i = 0; i < types->Count(); ++i) {
    TkyInstallType* type = types->Item(i);
    if (!type) continue;
    if (found) {
      if (CheckCondition(*type)) {
        next = type;
        break;
      }
    } else if ((id.empty() || xmltext::SameText(type->ID, id)) && CheckCondition(*type)) {
      found = type;
    }
  }
  return found;
}

bool SetActiveInstallType(TkyMainDatabase* database, const std::string& id) {
  if (!database) return false;
  if (id != database->ActiveInstallType) database->UserChangedFeatures.clear();

  auto* type = database->InstallTypes ? dynamic_cast<TkyInstallType*>(database->InstallTypes->FindByID(id))
                                      : nullptr;
  if (!type || !CheckCondition(*type)) return false;
  database->InstallTypes->Active = type;
  database->ActiveInstallType = type->ID;

  if (TkyFeatures* features = database->Features.get()) {
    TkyFeatureOperation operation;
    TkyConditionLock lock(features);
    // SetState does not hand the install-type flag down, so the UserChangedFeatures check covers
    // just these top-level features, not their sub-features.
    for (int i = 0; i < features->Count(); ++i) SetState(features->Item(i), false, true, true);
    {
      // One exclusion set spans the whole loop: if the type lists A then B, and A excepts B, B
      // stays off.
      TkyFreshExclusions exclusions;
      if (type->Features)
        for (int i = 0; i < type->Features->Count(); ++i) {
          TkyFeature* ref = type->Features->Item(i);
          if (!ref || ref->ID.empty()) continue;  // a reference without an ID names no feature
          if (TkyFeature* feature = FindFeature(features, ref->ID)) SetState(feature, true, true, true);
        }
    }
    AggregateState(features);
  }

  if (database->OnInstallTypeChanged) database->OnInstallTypeChanged(type);
  return true;
}

}  // namespace ky
