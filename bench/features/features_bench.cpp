// Feature selection on a tree of 2,000 features (40 groups of 49 features each, every
// feature with a condition; chains of dependencies inside the groups and dependencies and
// exclusions between groups; some required features; components shared between groups). For every operation it prints the
// time per operation, the number of condition evaluations per operation beside the number
// of features, and the time against the floor: evaluating every feature's condition once.
// Usage: features_bench [repetitions]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "expr/ky_evaluator.h"
#include "model/access.h"
#include "model/condition.h"
#include "model/database.h"
#include "model/features.h"
#include "model/installtypes.h"

namespace ky::bench {

constexpr int kGroups = 40;
constexpr int kPerGroup = 49;
// The group features count too, so the total is 40 * (49 + 1) = 2000.
constexpr int kFeatures = kGroups * (kPerGroup + 1);

// Raised by the Visible function that Run registers and set to zero by measure before each
// measurement, so it holds the evaluations of one measurement only.
long g_evaluations = 0;

double Seconds(const std::function<void()>& body) {
  auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Leaves are numbered across the whole tree, from 0 to 1959, so an id can be built for a leaf of
// any group without looking it up.
std::string LeafID(int leaf) { return "F" + std::to_string(leaf); }

// The entry carries nothing but an ID. Dependencies, exclusions and the feature lists of install
// types are made of such entries, while the real feature stands in the tree.
void AddRef(TkyFeatures& list, const std::string& id) { list.AddNew<TkyFeature>()->ID = id; }

void Build(TkyMainDatabase& db) {
  const int leaves = kGroups * kPerGroup;
  for (int g = 0; g < kGroups; ++g) {
    auto* shared = db.Components->AddNew<TkyComponent>();
    shared->SetID("S" + std::to_string(g));
    shared->Size = 1000;
  }
  for (int g = 0; g < kGroups; ++g) {
    auto* group = db.Features->AddNew<TkyFeature>();
    group->ID = "G" + std::to_string(g);
    group->Condition = "Visible(1)";
    for (int k = 0; k < kPerGroup; ++k) {
      // Group 2, position 3 gives leaf 2 * 49 + 3 = 101.
      const int leaf = g * kPerGroup + k;
      auto* feature = group->Features->AddNew<TkyFeature>();
      feature->ID = LeafID(leaf);
      feature->Condition = "Visible(1)";
      // Holds for leaves 7, 107 and so on up to 1907, which makes 20 required features.
      feature->Required = leaf % 100 == 7;
      auto* component = db.Components->AddNew<TkyComponent>();
      component->SetID("C" + std::to_string(leaf));
      component->Size = leaf % 100 + 1;
      // The feature's own list names its components by ID only; the sizes are set on the
      // components in db.Components.
      feature->Components->AddNew<TkyComponent>()->SetID(component->ID());
      // The leaves of one group name the same shared component, the one numbered after their
      // group; the modulo wraps group 39 to S0.
      feature->Components->AddNew<TkyComponent>()->SetID("S" + std::to_string((g + 1) % kGroups));
      // Chains of five inside a group, every tenth feature needs the head of another group,
      // every fiftieth excludes a feature of another group.
      if (k % 5 != 0) AddRef(*feature->Depends, LeafID(leaf - 1));
      // Positions 3, 13, 23, 33 and 43 point to the first leaf three groups on. From group 38 that
      // is (41 % 40) * 49, so F49.
      if (k % 10 == 3) AddRef(*feature->Depends, LeafID(((g + 3) % kGroups) * kPerGroup));
      // Leaf 25 excludes (25 + 343 + 2) % 1960 = 370, which lies in group 7. The modulo keeps the
      // target in range near the end: leaf 1925 wraps to 310.
      if (leaf % 50 == 25) AddRef(*feature->Excepts, LeafID((leaf + 7 * kPerGroup + 2) % leaves));
    }
  }
  // Typical: every other group and a scattering of single features; Full: every group.
  auto* typical = db.InstallTypes->AddNew<TkyInstallType>();
  typical->ID = "Typical";
  for (int g = 0; g < kGroups; g += 2) AddRef(*typical->Features, "G" + std::to_string(g));
  // Gives the 21 leaves 1, 98, 195 up to 1941. As 97 is not a multiple of 49, they fall on
  // different positions in their groups.
  for (int leaf = 1; leaf < leaves; leaf += 97) AddRef(*typical->Features, LeafID(leaf));
  auto* full = db.InstallTypes->AddNew<TkyInstallType>();
  full->ID = "Full";
  for (int g = 0; g < kGroups; ++g) AddRef(*full->Features, "G" + std::to_string(g));
}

// Both seconds and evaluations are totals over the operations; Print does the division.
struct Result {
  const char* name;
  int operations;
  double seconds;
  long evaluations;
};

// Evaluations are divided twice: 10,000 over 5 operations are 2000 per operation, and over 2000
// features 1.00 per feature.
void Print(const Result& r, double floorPerOp) {
  const double perOp = r.seconds / r.operations;
  std::printf("%-40s %8d ops %10.3f ms/op %10.1f eval/op (%d features, %.2f per feature) %8.1fx floor\n", r.name,
              r.operations, perOp * 1e3, static_cast<double>(r.evaluations) / r.operations, kFeatures,
              static_cast<double>(r.evaluations) / r.operations / kFeatures, perOp / floorPerOp);
}

int Run(int repetitions) {
  // Declared before the database, which is given its address, so that it is destroyed after it.
  TkyEvaluator evaluator;
  evaluator.AddFunction("Visible", 1,
                        [](TztEvaluator&, const TztFunction&, const std::vector<std::string>& args, TztContext&,
                           std::string& result) {
                          ++g_evaluations;
                          result = args[0];
                        });
  auto db = TkyMainDatabase::Create();
  db->SetEvaluator(&evaluator);
  db->ConditionsEnabled = true;
  Build(*db);
  long changes = 0;
  db->OnFeatureStateChanged = [&](TkyFeature*) { ++changes; };

  std::vector<TkyFeature*> all;
  // A lambda cannot name itself, so the recursion goes through the std::function captured by
  // reference. A feature is stored before its children.
  std::function<void(TkyFeatures*)> collect = [&](TkyFeatures* list) {
    for (int i = 0; i < list->Count(); ++i) {
      all.push_back(list->Item(i));
      collect(list->Item(i)->Features.get());
    }
  };
  collect(db->Features.get());

  // The counter is cleared before the clock starts and read after it stops, so set-up work and
  // earlier measurements do not count. The operation gets its index, which lets callers alternate
  // or spread their work.
  auto measure = [&](const char* name, int operations, const std::function<void(int)>& op) {
    g_evaluations = 0;
    double seconds = Seconds([&] {
      for (int i = 0; i < operations; ++i) op(i);
    });
    return Result{name, operations, seconds, g_evaluations};
  };

  // Floor: every feature's condition evaluated once.
  Result floor = measure("floor: each condition once", repetitions, [&](int) {
    for (TkyFeature* f : all) CheckCondition(*f);
  });
  const double floorPerOp = floor.seconds / floor.operations;

  std::vector<Result> results;
  results.push_back(floor);
  // Even indexes choose Typical and odd ones Full, so the minimum of two repetitions that main
  // enforces reaches both.
  results.push_back(measure("SetActiveInstallType, switching", repetitions,
                            [&](int i) { SetActiveInstallType(db.get(), i % 2 ? "Full" : "Typical"); }));
  results.push_back(measure("SetActiveInstallType, same type again", repetitions,
                            [&](int) { SetActiveInstallType(db.get(), "Typical"); }));
  results.push_back(measure("SetFeatureState, one feature on or off", repetitions * 10, [&](int i) {
    // 211 shares no factor with 1960, so no leaf comes back within 1960 operations. Operations 0,
    // 1 and 2 switch F0 on, F211 off and F422 on.
    SetFeatureState(db.get(), LeafID((i * 211) % (kGroups * kPerGroup)), i % 2 == 0);
  }));
  long visited = 0;
  // Each FindFeature call also yields the feature that follows, whose ID drives the next call, so
  // a walk costs one search per feature. It ends when nothing follows or an ID is not found.
  auto walk = [&] {
    std::string id;
    for (;;) {
      TkyFeature* parent = nullptr;
      TkyFeature* next = nullptr;
      if (!FindFeature(db->Features.get(), id, parent, next)) break;
      ++visited;
      if (!next) break;
      id = next->ID;
    }
  };
  results.push_back(measure("walk of every feature (FindFeature next)", repetitions, [&](int) { walk(); }));
  results.push_back(measure("walk of every feature, lock held", repetitions, [&](int) {
    // The lock lives until the end of this lambda, so one lock spans the whole walk and is
    // released before the next repetition.
    TkyConditionLock lock(db->Features.get());
    walk();
  }));
  std::int32_t size = 0;
  results.push_back(measure("ListSize of the selection", repetitions, [&](int) {
    size = ListSize(db->Features.get(), true);
  }));

  for (const Result& r : results) Print(r, floorPerOp);
  // Both walk measurements add to visited, hence the factor 2: with 5 repetitions, 20,000 visits /
  // 10 = 2000 per walk.
  std::printf("features visited per walk %ld (of %d); selection size %d; state changes seen %ld\n",
              visited / (2L * repetitions), kFeatures, size, changes);
  // The exit code depends only on the walks reaching the expected number of features, not on the
  // times.
  return visited / (2L * repetitions) == kFeatures ? 0 : 1;
}

}  // namespace ky::bench

int main(int argc, char** argv) {
  int repetitions = argc > 1 ? std::atoi(argv[1]) : 5;
  // Text that is not a number becomes 0 in atoi and is raised to 2 here too.
  if (repetitions < 2) repetitions = 2;
  return ky::bench::Run(repetitions);
}
