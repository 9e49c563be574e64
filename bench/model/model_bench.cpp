// Condition checks of a project with 10,000 conditions: without a lock every check evaluates
// its expression (operand substitution and variable look-ups included); under a condition
// lock each condition is evaluated once and then answered from the cache. The floor is the
// cost of the raw variable look-ups the conditions make, without evaluating anything.
// Usage: model_bench [passes] [variables]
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

namespace ky::bench {

constexpr int kConditions = 10000;

double Seconds(const std::function<void()>& body) {
  auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Run(int passes, int variables) {
  TkyEvaluator evaluator;
  auto db = TkyMainDatabase::Create();
  db->SetEvaluator(&evaluator);
  db->ConditionsEnabled = true;

  for (int i = 0; i < variables; ++i) SetVariable(db.get(), "V" + std::to_string(i), std::to_string(i % 3));
  // Each condition reads two variables spread over the list.
  std::vector<std::pair<std::string, std::string>> refs;
  for (int i = 0; i < kConditions; ++i) {
    std::string a = "V" + std::to_string((i * 7) % variables), b = "V" + std::to_string((i * 13 + 5) % variables);
    auto* feature = db->Features->AddNew<TkyFeature>();
    feature->ID = "F" + std::to_string(i);
    feature->Condition = "(%" + a + "% = 1) and (%" + b + "% <> 2)";
    refs.emplace_back(a, b);
  }

  long checks = static_cast<long>(kConditions) * passes;
  long sink = 0;

  // Floor: the variable look-ups alone (find by name, read the raw value).
  double floor = Seconds([&] {
    TkyVariableValue value;
    for (int p = 0; p < passes; ++p)
      for (const auto& [a, b] : refs) {
        sink += db->FindVariable(a, value) ? static_cast<long>(value.Value.size()) : 0;
        sink += db->FindVariable(b, value) ? static_cast<long>(value.Value.size()) : 0;
      }
  });

  // Without a lock: every check evaluates.
  long holding = 0;
  double unlocked = Seconds([&] {
    for (int p = 0; p < passes; ++p)
      for (int i = 0; i < kConditions; ++i) holding += CheckCondition(*db->Features->Item(i));
  });

  // Under one lock: evaluated in the first pass, answered from the cache afterwards.
  long holdingLocked = 0;
  double locked = Seconds([&] {
    TkyConditionLock lock(db->Features.get());
    for (int p = 0; p < passes; ++p)
      for (int i = 0; i < kConditions; ++i) holdingLocked += CheckCondition(*db->Features->Item(i));
  });

  // A lock per pass, as feature operations take it: each pass evaluates once per condition.
  long holdingPerPass = 0;
  double lockPerPass = Seconds([&] {
    for (int p = 0; p < passes; ++p) {
      TkyConditionLock lock(db->Features.get());
      for (int i = 0; i < kConditions; ++i) {
        holdingPerPass += CheckCondition(*db->Features->Item(i));
        holdingPerPass += CheckCondition(*db->Features->Item(i));  // checked twice within the operation
      }
    }
  });

  std::printf("model_bench: %d conditions, %d variables, %d passes (%ld checks per run)\n", kConditions, variables,
              passes, checks);
  auto rate = [](long n, double s) { return s > 0 ? n / s : 0.0; };
  double floorRate = rate(checks, floor);
  std::printf("  floor: raw look-ups (2 per condition) %12.0f conditions/s  %8.3f s\n", floorRate, floor);
  std::printf("  no lock:                              %12.0f checks/s      %8.3f s  %6.2fx floor time\n",
              rate(checks, unlocked), unlocked, unlocked / floor);
  std::printf("  one lock over all passes:             %12.0f checks/s      %8.3f s  %6.2fx floor time\n",
              rate(checks, locked), locked, locked / floor);
  std::printf("  a lock per pass, each checked twice:  %12.0f checks/s      %8.3f s  %6.2fx floor time\n",
              rate(checks * 2, lockPerPass), lockPerPass, lockPerPass / floor);
  std::printf("  conditions holding per run: %ld unlocked, %ld locked, %ld lock per pass (of 2x checks)  [%ld]\n",
              holding, holdingLocked, holdingPerPass, sink);
  const bool agree = holding == holdingLocked && holdingPerPass == 2 * holding;
  if (!agree) std::printf("  MISMATCH: the locked runs answered differently\n");

  return agree ? 0 : 1;
}

}  // namespace ky::bench

int main(int argc, char** argv) {
  int passes = argc > 1 ? std::atoi(argv[1]) : 20;
  int variables = argc > 2 ? std::atoi(argv[2]) : 300;
  if (passes < 1 || variables < 1) {
    std::fprintf(stderr, "usage: model_bench [passes] [variables]\n");
    return 2;
  }
  return ky::bench::Run(passes, variables);
}
