/*
 * Turns the feature selection into Selected marks on the database's components. Marks are only set
 * here, never taken away, so the choices of several features add up and any reset is up to the
 * caller.
 */
#include "install/selection.h"

#include "model/condition.h"
#include "model/database.h"
#include "model/features.h"

namespace ky {

void ForEachVisibleFeature(TkyMainDatabase* db, const std::function<void(TkyFeature*)>& visit) {
  TkyFeature* parent = nullptr;
  TkyFeature* next = nullptr;
  TkyFeature* f = FindFeature(db->Features.get(), "", parent, next);
  while (f) {
    visit(f);
    if (!next) break;
    TkyFeature* current = next;
    // Asking for current by its ID also moves next one feature further on, which drives the walk.
    f = FindFeature(db->Features.get(), current->ID, parent, next);
    if (f != current) break;  // the tree changed under the walk
  }
}

void SelectAllComponents(TkyMainDatabase* db) {
  for (int i = 0; i < db->Components->Count(); ++i) {
    TkyComponent* c = db->Components->Item(i);
    if (CheckCondition(*c)) c->Selected = true;
  }
}

bool SelectComponents(TkyMainDatabase* db, TkyFeature* feature, std::string& missingID) {
  for (int i = 0; i < feature->Components->Count(); ++i) {
    const std::string& id = feature->Components->Item(i)->ID();
    TkyComponent* c = db->Components->FindComponent(id);
    if (!c) {
      // Components marked before the bad reference stay marked.
      missingID = id;
      return false;
    }
    if (CheckCondition(*c)) c->Selected = true;
  }
  return true;
}

}  // namespace ky
