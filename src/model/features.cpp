#include "model/features.h"

#include "model/access.h"
#include "model/condition.h"
#include "xml/text.h"

namespace ky {

namespace {

using xmltext::SameText;

// The excluded feature IDs and the counted component IDs of the operation running on this
// thread; none between operations.
thread_local TkyIDSet* t_excluded = nullptr;
thread_local TkyIDSet* t_counted = nullptr;

// Uses the set of the operation in progress, or creates one that lives as long as the
// outermost scope.
class OperationSet {
public:
  explicit OperationSet(TkyIDSet*& current) : current_(current) {
    if (!current_) {
      own_ = std::make_unique<TkyIDSet>();
      current_ = own_.get();
    }
  }
  ~OperationSet() {
    if (own_) current_ = nullptr;
  }
  OperationSet(const OperationSet&) = delete;
  OperationSet& operator=(const OperationSet&) = delete;

  TkyIDSet& Ids() { return *current_; }

private:
  TkyIDSet*& current_;
  std::unique_ptr<TkyIDSet> own_;
};

// Holds a feature's Required off while it is switched off by another feature's rule.
class RequiredOff {
public:
  explicit RequiredOff(TkyFeature* feature) : feature_(feature), saved_(feature->Required) {
    feature_->Required = false;
  }
  ~RequiredOff() { feature_->Required = saved_; }
  RequiredOff(const RequiredOff&) = delete;
  RequiredOff& operator=(const RequiredOff&) = delete;

private:
  TkyFeature* feature_;
  bool saved_;
};

// The tree the references of a feature point into: the main database's features, or the
// outermost feature list of a tree that belongs to no database.
TkyFeatures* MainFeaturesOf(TkyFeature* feature) {
  if (TkyMainDatabase* db = MainDatabaseOf(feature)) return db->Features.get();
  TkyFeatures* top = nullptr;
  for (TXMLObject* o = feature->Owner; o; o = o->Owner)
    if (auto* list = dynamic_cast<TkyFeatures*>(o)) top = list;
  return top;
}

// The visible feature a reference names; none for a reference without an ID.
TkyFeature* FindReferenced(TkyFeatures* tree, const std::string& id) {
  if (!tree || id.empty()) return nullptr;
  return FindFeature(tree, id);
}

// Pre-order search of the visible features for the match and the visible feature after it.
struct Finder {
  const std::string& id;
  TkyFeature* found = nullptr;
  TkyFeature* parent = nullptr;
  TkyFeature* next = nullptr;

  // True once the search is over.
  bool Walk(TkyFeatures* list, TkyFeature* owner) {
    for (int i = 0; i < list->Count(); ++i) {
      TkyFeature* feature = list->Item(i);
      if (!feature || !CheckCondition(*feature)) continue;
      if (found) {
        next = feature;
        return true;
      }
      if (id.empty() || SameText(feature->ID, id)) {
        found = feature;
        parent = owner;
      }
      if (feature->Features && Walk(feature->Features.get(), feature)) return true;
    }
    return false;
  }
};

bool DependsOn(const TkyFeature& feature, const std::string& id) {
  if (!feature.Depends) return false;
  for (int i = 0; i < feature.Depends->Count(); ++i)
    if (TkyFeature* ref = feature.Depends->Item(i); ref && SameText(ref->ID, id)) return true;
  return false;
}

// Switches off every visible, enabled feature of `list` (subtrees included, pre-order) that
// depends on `feature`.
void DisableDependents(TkyFeatures* list, TkyFeature* feature) {
  for (int i = 0; i < list->Count(); ++i) {
    TkyFeature* other = list->Item(i);
    if (!other || !CheckCondition(*other)) continue;
    if (other != feature && other->Enabled && DependsOn(*other, feature->ID)) {
      RequiredOff off(other);
      SetState(other, false);
    }
    if (other->Features) DisableDependents(other->Features.get(), feature);
  }
}

bool HasOwnComponents(const TkyFeature& feature) { return feature.Components && feature.Components->Count() > 0; }

int AggregateVisible(TkyFeatures* list);

// RecalcState of a feature whose condition is known to hold.
int RecalcVisible(TkyFeature* feature) {
  if (!feature->Features || feature->Features->Count() == 0) return State(*feature);
  switch (AggregateVisible(feature->Features.get())) {
    case fsEnabled:
      SetState(feature, true, false, false, false);
      break;
    case fsPartial:
      SetState(feature, true, false, false, true);
      break;
    default:
      if (feature->Enabled) {
        if (HasOwnComponents(*feature))
          SetState(feature, true, false, false, true);
        else
          SetState(feature, false, false, false, false);
      }
      break;
  }
  return State(*feature);
}

int AggregateVisible(TkyFeatures* list) {
  bool first = true;
  int value = fsDisabled;
  for (int i = 0; i < list->Count(); ++i) {
    TkyFeature* feature = list->Item(i);
    if (!feature || !CheckCondition(*feature)) continue;
    int state = RecalcVisible(feature);
    if (first) {
      value = state;
      first = false;
    } else if (state == fsPartial || state != value) {
      value = fsPartial;
    }
  }
  return value;
}

// Sums without overflow faults: sizes wrap like the 32-bit integers they are.
std::int32_t Add32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

TkyFreshExclusions::TkyFreshExclusions() : saved_(t_excluded), own_(std::make_unique<TkyIDSet>()) {
  t_excluded = own_.get();
}

TkyFreshExclusions::~TkyFreshExclusions() { t_excluded = saved_; }

TkyFeature* FindFeature(TkyFeatures* list, const std::string& id, TkyFeature*& parent, TkyFeature*& next) {
  next = nullptr;
  if (!list) return nullptr;
  TkyConditionLock lock(list);
  Finder finder{id};
  finder.Walk(list, nullptr);
  if (!finder.found) return nullptr;
  if (finder.parent) parent = finder.parent;
  next = finder.next;
  return finder.found;
}

TkyFeature* FindFeature(TkyFeatures* list, const std::string& id) {
  TkyFeature* parent = nullptr;
  TkyFeature* next = nullptr;
  return FindFeature(list, id, parent, next);
}

TkyFeature* FirstVisible(TkyFeatures* list, int start) {
  if (!list) return nullptr;
  for (int i = start < 0 ? 0 : start; i < list->Count(); ++i)
    if (TkyFeature* feature = list->Item(i); feature && CheckCondition(*feature)) return feature;
  return nullptr;
}

int State(const TkyFeature& feature) {
  if (!feature.Enabled) return fsDisabled;
  return feature.Partial ? fsPartial : fsEnabled;
}

void SetState(TkyFeature* feature, bool enable, bool recurse, bool fromInstallType, bool partial) {
  if (!feature) return;
  TkyConditionLock lock(feature);
  TkyMainDatabase* db = MainDatabaseOf(feature);
  if (fromInstallType && db && db->UserChangedFeatures.count(feature->ID)) return;
  if (!CheckCondition(*feature)) return;

  const int oldState = State(*feature);
  OperationSet excluded(t_excluded);
  TkyFeatures* tree = MainFeaturesOf(feature);
  if (feature->Required) enable = true;

  if (enable) {
    if (excluded.Ids().count(feature->ID)) return;  // excluded earlier in this operation
    if (feature->Excepts)
      for (int i = 0; i < feature->Excepts->Count(); ++i) {
        TkyFeature* ref = feature->Excepts->Item(i);
        TkyFeature* other = ref ? FindReferenced(tree, ref->ID) : nullptr;
        if (!other) continue;
        excluded.Ids().insert(other->ID);
        if (other->Enabled) {
          RequiredOff off(other);
          SetState(other, false);
        }
      }
  }

  feature->Enabled = enable;
  feature->Partial = partial;
  if (State(*feature) != oldState && db && db->OnFeatureStateChanged) db->OnFeatureStateChanged(feature);

  if (recurse && feature->Features)
    for (int i = 0; i < feature->Features->Count(); ++i) SetState(feature->Features->Item(i), enable);

  if (enable) {
    if (feature->Depends)
      for (int i = 0; i < feature->Depends->Count(); ++i) {
        TkyFeature* ref = feature->Depends->Item(i);
        TkyFeature* other = ref ? FindReferenced(tree, ref->ID) : nullptr;
        if (other && !other->Enabled) SetState(other, true);
      }
  } else if (tree && !feature->ID.empty()) {
    DisableDependents(tree, feature);
  }
}

int RecalcState(TkyFeature* feature) {
  if (!feature || !CheckCondition(*feature)) return fsDisabled;
  return RecalcVisible(feature);
}

int AggregateState(TkyFeatures* list) { return list ? AggregateVisible(list) : fsDisabled; }

bool SetFeatureState(TkyMainDatabase* database, const std::string& id, bool enable) {
  // An empty ID would stand for the first visible feature; it names no feature here.
  if (!database || !database->Features || id.empty()) return false;
  TkyConditionLock lock(database->Features.get());
  TkyFeature* feature = FindFeature(database->Features.get(), id);
  if (!feature) return false;
  SetState(feature, enable);
  AggregateState(database->Features.get());
  return feature->Enabled == enable;
}

std::int32_t FeatureSize(TkyFeature* feature, bool onlyEnabled) {
  OperationSet counted(t_counted);
  if (!feature || (onlyEnabled && !feature->Enabled) || !CheckCondition(*feature)) return 0;
  std::int32_t size = 0;
  TkyMainDatabase* db = MainDatabaseOf(feature);
  if (db && db->Components && feature->Components)
    for (int i = 0; i < feature->Components->Count(); ++i) {
      TkyComponent* ref = feature->Components->Item(i);
      TkyComponent* component = ref ? db->Components->FindComponent(ref->ID()) : nullptr;
      if (!component || counted.Ids().count(component->ID()) || !CheckCondition(*component)) continue;
      counted.Ids().insert(component->ID());
      size = Add32(size, component->Size);
    }
  return Add32(size, ListSize(feature->Features.get(), onlyEnabled));
}

std::int32_t ListSize(TkyFeatures* list, bool onlyEnabled) {
  OperationSet counted(t_counted);
  std::int32_t size = 0;
  if (list)
    for (int i = 0; i < list->Count(); ++i) size = Add32(size, FeatureSize(list->Item(i), onlyEnabled));
  return size;
}

}  // namespace ky
