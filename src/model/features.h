// Feature states: finding visible features, the state change with its rules (required
// features, exclusions, dependencies both ways, conditions), the bottom-up recalculation of
// parent states and the sizes of features.
//
// A feature is visible when its condition holds; a hidden feature hides its whole subtree.
// Its state is 0 (disabled), 1 (enabled) or 2 (partially enabled). SetState changes it:
//
//   - a hidden feature, and during an install type a feature the user changed, stays as it is;
//   - a Required feature is always enabled (an exclusion still switches it off, see below);
//   - enabling switches off every feature listed in Excepts and records it as excluded for the
//     rest of the operation: an excluded feature is not enabled again by the same operation;
//   - enabling enables every feature listed in Depends; disabling disables every enabled
//     feature that depends on this one (Required held off for both kinds of switching off);
//   - the main database's OnFeatureStateChanged hook is called whenever the state changes.
//
// The excluded list (and the set of components counted by FeatureSize) belongs to the
// outermost call on the current thread; nested calls share it.
//
// Feature references (Depends, Excepts, the features of an install type) name features of
// the main tree by ID; a reference without an ID names no feature.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "model/database.h"

namespace ky {

// Feature or component IDs of one operation (ignoring case).
using TkyIDSet = std::set<std::string, TkyTextLess>;

// Feature states as State answers them.
enum TkyFeatureState : int { fsDisabled = 0, fsEnabled = 1, fsPartial = 2 };

// Depth-first pre-order search of the visible features of `list` for the one whose ID equals
// `id` (ignoring case); an empty `id` finds the first visible feature. `parent` receives the
// feature whose sub-feature list holds the result (left as passed when the result is at the
// top level); `next` the visible feature that follows the result in pre-order, or none.
// Holds a condition lock on `list` while it searches. None when nothing is found (`next` is
// then none too).
TkyFeature* FindFeature(TkyFeatures* list, const std::string& id, TkyFeature*& parent, TkyFeature*& next);
TkyFeature* FindFeature(TkyFeatures* list, const std::string& id);

// The first feature from index `start` whose condition holds; none when there is none.
TkyFeature* FirstVisible(TkyFeatures* list, int start);

// 0 when not Enabled, 2 when Enabled and Partial, else 1.
int State(const TkyFeature& feature);

// The state change with all its rules (see above).
void SetState(TkyFeature* feature, bool enable, bool recurse = true, bool fromInstallType = false,
              bool partial = false);

// Recalculates a feature from its sub-features (bottom-up) and answers its state afterwards:
// all of them enabled enables it, a mix makes it partially enabled, none enabled disables it,
// or makes it partially enabled when it was enabled and has components of its own. A hidden
// feature answers 0; a feature without sub-features keeps its state.
int RecalcState(TkyFeature* feature);
// RecalcState of every visible feature of `list`: 0 when all are disabled (or none is
// visible), 1 when all are fully enabled, 2 otherwise.
int AggregateState(TkyFeatures* list);

// Under a condition lock on the main feature list: finds the visible feature `id`, sets its
// state and recalculates the tree. True when its Enabled ended equal to `enable`; false when
// there is no such visible feature (or `id` is empty).
bool SetFeatureState(TkyMainDatabase* database, const std::string& id, bool enable);

// The Size of the components a feature brings (each referenced component that exists in the
// main database and whose condition holds), plus the sizes of its sub-features. 0 for a
// hidden feature, and with `onlyEnabled` for a disabled one. A component shared by several
// features counts once in one outermost computation.
std::int32_t FeatureSize(TkyFeature* feature, bool onlyEnabled);
// FeatureSize summed over a list.
std::int32_t ListSize(TkyFeatures* list, bool onlyEnabled);

// Keeps what the state rules learn about the tree (which features depend on which) for the
// lifetime of the outermost object on the thread, so that one operation made of many state
// changes looks at the tree's structure once. The feature operations open one themselves; a
// caller that makes several calls in a row may hold one around them. The tree's structure
// and Depends lists must not change while one is held.
class TkyFeatureOperation {
public:
  TkyFeatureOperation();
  ~TkyFeatureOperation();
  TkyFeatureOperation(const TkyFeatureOperation&) = delete;
  TkyFeatureOperation& operator=(const TkyFeatureOperation&) = delete;

private:
  struct Data;
  std::unique_ptr<Data> own_;
};

// Makes the excluded list of SetState fresh for the lifetime of the object (the one in use,
// if any, is put aside and comes back afterwards). Applying an install type uses it.
class TkyFreshExclusions {
public:
  TkyFreshExclusions();
  ~TkyFreshExclusions();
  TkyFreshExclusions(const TkyFreshExclusions&) = delete;
  TkyFreshExclusions& operator=(const TkyFreshExclusions&) = delete;

private:
  TkyIDSet* saved_;
  std::unique_ptr<TkyIDSet> own_;
};

}  // namespace ky
