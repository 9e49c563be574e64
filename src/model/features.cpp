#include "model/features.h"

#include <map>
#include <vector>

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

// The item `index` of a list as a T (none for another class). The exact class is recognised
// without a dynamic cast: the state rules walk the whole tree many times.
template <class T>
T* ItemAt(const TXMLObjectList& list, int index) {
  TXMLObject* item = list.ItemList()[static_cast<std::size_t>(index)].get();
  if (item && &item->ClassType() == &T::StaticClass()) return static_cast<T*>(item);
  return dynamic_cast<T*>(item);
}

TkyFeature* FeatureAt(const TkyFeatures& list, int index) { return ItemAt<TkyFeature>(list, index); }

// The first component of `components` whose ID equals `id` (ignoring case).
TkyComponent* FindComponent(const TkyComponents& components, const std::string& id) {
  for (int i = 0; i < components.Count(); ++i)
    if (TkyComponent* component = ItemAt<TkyComponent>(components, i); component && SameText(component->ID(), id))
      return component;
  return nullptr;
}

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

// A condition lock on a feature or a feature list for the lifetime of the object. A lock held
// on a feature or list already covers its whole subtree, so when one is held nothing more is
// locked: nested operations then cost nothing, however large the tree.
class TreeLock {
public:
  template <class T>
  explicit TreeLock(T* object) {
    if (object->ConditionCache.LockCount == 0) {
      object->LockConditions(true);
      locked_ = object;
    }
  }
  ~TreeLock() { LockConditionsOf(locked_, false); }
  TreeLock(const TreeLock&) = delete;
  TreeLock& operator=(const TreeLock&) = delete;

private:
  TXMLObject* locked_ = nullptr;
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
// A condition is evaluated only where the answer depends on it: for a feature that matches,
// for a feature above one that matches, and for the features tried as the next one.
struct Finder {
  const std::string& id;
  TkyFeature* found = nullptr;
  TkyFeature* parent = nullptr;
  TkyFeature* next = nullptr;

  bool Matches(const TkyFeature& feature) const { return id.empty() || SameText(feature.ID, id); }

  bool AnyMatch(const TkyFeatures& list) const {
    for (int i = 0; i < list.Count(); ++i)
      if (TkyFeature* feature = FeatureAt(list, i);
          feature && (Matches(*feature) || (feature->Features && AnyMatch(*feature->Features))))
        return true;
    return false;
  }

  // True once the search is over.
  bool Walk(TkyFeatures* list, TkyFeature* owner) {
    for (int i = 0; i < list->Count(); ++i) {
      TkyFeature* feature = FeatureAt(*list, i);
      if (!feature) continue;
      if (found) {
        if (!CheckCondition(*feature)) continue;
        next = feature;
        return true;
      }
      const bool match = Matches(*feature);
      if (!match && !(feature->Features && AnyMatch(*feature->Features))) continue;
      if (!CheckCondition(*feature)) continue;  // hides its subtree
      if (match) {
        found = feature;
        parent = owner;
      }
      if (feature->Features && Walk(feature->Features.get(), feature)) return true;
    }
    return false;
  }
};

// The features of a tree by the IDs their Depends lists name, each list in pre-order. Built
// on first use in an operation and kept to the operation's end: the tree's structure and
// its Depends lists do not change while feature states change.
struct DependentsIndex {
  TkyFeatures* tree = nullptr;
  std::map<std::string, std::vector<TkyFeature*>, TkyTextLess> byID;

  void Build(TkyFeatures* list) {
    for (int i = 0; i < list->Count(); ++i) {
      TkyFeature* feature = FeatureAt(*list, i);
      if (!feature) continue;
      if (feature->Depends)
        for (int j = 0; j < feature->Depends->Count(); ++j) {
          TkyFeature* ref = FeatureAt(*feature->Depends, j);
          if (!ref || ref->ID.empty()) continue;
          auto& dependents = byID[ref->ID];
          if (dependents.empty() || dependents.back() != feature) dependents.push_back(feature);
        }
      if (feature->Features) Build(feature->Features.get());
    }
  }
};

thread_local DependentsIndex* t_dependents = nullptr;

// A feature is visible in `tree` when it and every feature above it have conditions that hold.
bool VisibleIn(TkyFeature* feature, TkyFeatures* tree) {
  for (TXMLObject* o = feature; o; o = o->Owner) {
    if (o == tree) return true;
    if (auto* f = dynamic_cast<TkyFeature*>(o); f && !CheckCondition(*f)) return false;
  }
  return false;
}

// Switches off, in pre-order, every visible, enabled feature of `tree` other than `feature`
// that lists it in Depends.
void DisableDependents(TkyFeatures* tree, TkyFeature* feature) {
  DependentsIndex* index = t_dependents;
  DependentsIndex local;
  if (!index) index = &local;  // no operation scope: for this call only
  if (index->tree != tree) {
    index->byID.clear();
    index->tree = tree;
    index->Build(tree);
  }
  auto it = index->byID.find(feature->ID);
  if (it == index->byID.end()) return;
  const std::vector<TkyFeature*> dependents = it->second;  // a copy: nested calls may rebuild
  for (TkyFeature* other : dependents)
    if (other != feature && other->Enabled && VisibleIn(other, tree)) {
      RequiredOff off(other);
      SetState(other, false);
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
    TkyFeature* feature = FeatureAt(*list, i);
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

struct TkyFeatureOperation::Data {
  DependentsIndex dependents;
};

TkyFeatureOperation::TkyFeatureOperation() {
  if (!t_dependents) {
    own_ = std::make_unique<Data>();
    t_dependents = &own_->dependents;
  }
}

TkyFeatureOperation::~TkyFeatureOperation() {
  if (own_) t_dependents = nullptr;
}

TkyFreshExclusions::TkyFreshExclusions() : saved_(t_excluded), own_(std::make_unique<TkyIDSet>()) {
  t_excluded = own_.get();
}

TkyFreshExclusions::~TkyFreshExclusions() { t_excluded = saved_; }

TkyFeature* FindFeature(TkyFeatures* list, const std::string& id, TkyFeature*& parent, TkyFeature*& next) {
  next = nullptr;
  if (!list) return nullptr;
  TreeLock lock(list);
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
    if (TkyFeature* feature = FeatureAt(*list, i); feature && CheckCondition(*feature)) return feature;
  return nullptr;
}

int State(const TkyFeature& feature) {
  if (!feature.Enabled) return fsDisabled;
  return feature.Partial ? fsPartial : fsEnabled;
}

void SetState(TkyFeature* feature, bool enable, bool recurse, bool fromInstallType, bool partial) {
  if (!feature) return;
  TreeLock lock(feature);
  TkyMainDatabase* db = MainDatabaseOf(feature);
  if (fromInstallType && db && db->UserChangedFeatures.count(feature->ID)) return;
  if (!CheckCondition(*feature)) return;

  const int oldState = State(*feature);
  TkyFeatureOperation operation;
  OperationSet excluded(t_excluded);
  TkyFeatures* tree = MainFeaturesOf(feature);
  if (feature->Required) enable = true;

  if (enable) {
    if (excluded.Ids().count(feature->ID)) return;  // excluded earlier in this operation
    if (feature->Excepts)
      for (int i = 0; i < feature->Excepts->Count(); ++i) {
        TkyFeature* ref = FeatureAt(*feature->Excepts, i);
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
    for (int i = 0; i < feature->Features->Count(); ++i) SetState(FeatureAt(*feature->Features, i), enable);

  if (enable) {
    if (feature->Depends)
      for (int i = 0; i < feature->Depends->Count(); ++i) {
        TkyFeature* ref = FeatureAt(*feature->Depends, i);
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

int AggregateState(TkyFeatures* list) {
  TkyFeatureOperation operation;
  return list ? AggregateVisible(list) : fsDisabled;
}

bool SetFeatureState(TkyMainDatabase* database, const std::string& id, bool enable) {
  // An empty ID stands for the first visible feature, as everywhere FindFeature is asked.
  if (!database || !database->Features) return false;
  TkyFeatureOperation operation;
  TreeLock lock(database->Features.get());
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
      TkyComponent* ref = ItemAt<TkyComponent>(*feature->Components, i);
      TkyComponent* component = ref ? FindComponent(*db->Components, ref->ID()) : nullptr;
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
    for (int i = 0; i < list->Count(); ++i) size = Add32(size, FeatureSize(FeatureAt(*list, i), onlyEnabled));
  return size;
}

}  // namespace ky
