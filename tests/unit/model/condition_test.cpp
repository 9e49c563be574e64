// Conditions: evaluation at every check without a lock, at most once while a lock is held,
// the switch and the missing evaluator, the context a condition is evaluated in, and errors.
#include <gtest/gtest.h>

#include "expr/evaluate.h"
#include "expr/substitute.h"
#include "model_fixture.h"

namespace ky {
namespace {

class ConditionTest : public test::ModelFixture {
protected:
  ConditionTest() {
    // Probe(name) counts its calls and answers the variable `name`.
    evaluator.AddFunction("Probe", 1,
                          [this](TztEvaluator&, const TztFunction&, const std::vector<std::string>& args,
                                 TztContext& context, std::string& result) {
                            ++evaluations;
                            result = GetVariable(TkyEvaluator::ContextOf(context).Database, args[0], "0");
                          });
    SetVariable(db.get(), "On", "1");
    for (int i = 0; i < 3; ++i) {
      auto* f = db->Features->AddNew<TkyFeature>();
      f->Condition = "Probe(On)";
    }
    auto* child = db->Features->Item(0)->Features->AddNew<TkyFeature>();
    child->Condition = "Probe(On)";
  }

  int CheckAll() {
    int hold = 0;
    for (int i = 0; i < db->Features->Count(); ++i) hold += CheckCondition(*db->Features->Item(i));
    hold += CheckCondition(*db->Features->Item(0)->Features->Item(0));
    return hold;
  }

  int evaluations = 0;
};

TEST_F(ConditionTest, EvaluatedAtEveryCheckWithoutALock) {
  EXPECT_EQ(CheckAll(), 4);
  EXPECT_EQ(CheckAll(), 4);
  EXPECT_EQ(evaluations, 8);
  SetVariable(db.get(), "On", "0");
  EXPECT_EQ(CheckAll(), 0);  // the change is seen at once
  EXPECT_EQ(evaluations, 12);
}

TEST_F(ConditionTest, EvaluatedOnceWhileLocked) {
  {
    TkyConditionLock lock(db->Features.get());  // covers the sub-feature through its parent
    EXPECT_EQ(CheckAll(), 4);
    SetVariable(db.get(), "On", "0");
    EXPECT_EQ(CheckAll(), 4);  // cached
    {
      TkyConditionLock nested(db->Features.get());  // a nested lock keeps the cache
      EXPECT_EQ(CheckAll(), 4);
    }
    EXPECT_EQ(CheckAll(), 4);
    EXPECT_EQ(evaluations, 4);
  }
  EXPECT_EQ(db->Features->Item(0)->ConditionCache.LockCount, 0);
  EXPECT_EQ(db->Features->Item(0)->Features->Item(0)->ConditionCache.LockCount, 0);
  EXPECT_EQ(CheckAll(), 0);  // unlocked: evaluated again
  EXPECT_EQ(evaluations, 8);
  {
    TkyConditionLock lock(db->Features.get());  // a new outermost lock drops old results
    SetVariable(db.get(), "On", "1");
    EXPECT_EQ(CheckAll(), 4);
    EXPECT_EQ(evaluations, 12);
  }
}

TEST_F(ConditionTest, ListConditionIsCachedToo) {
  db->Features->Condition = "Probe(On)";
  TkyConditionLock lock(db->Features.get());
  EXPECT_TRUE(CheckCondition(*db->Features));
  EXPECT_TRUE(CheckCondition(*db->Features));
  EXPECT_EQ(evaluations, 1);
  EXPECT_TRUE(CheckConditionOf(db->Features.get()));
  EXPECT_TRUE(CheckConditionOf(db->Packages.get()));  // no condition object: holds
}

TEST_F(ConditionTest, TrueWhileSwitchedOffOrWithoutEvaluator) {
  auto* f = db->Features->Item(1);
  f->Condition = "0";
  EXPECT_FALSE(CheckCondition(*f));
  db->ConditionsEnabled = false;
  EXPECT_TRUE(CheckCondition(*f));
  db->ConditionsEnabled = true;
  db->SetEvaluator(nullptr);
  EXPECT_TRUE(CheckCondition(*f));
  db->SetEvaluator(&evaluator);
  f->Condition.clear();
  EXPECT_TRUE(CheckCondition(*f));
  EXPECT_EQ(evaluations, 0);
}

TEST_F(ConditionTest, EvaluatedInTheContextOfTheOwnerChain) {
  auto* package = db->Packages->AddNew<TkyPackage>();
  package->FileName = "Data1.kyp";
  AddVariable(*package->Variables, "On", "0");  // the global "On" is 1

  // A component of the main list names its package: evaluated there.
  auto* component = db->Components->AddNew<TkyComponent>();
  component->Package = "DATA1.KYP";
  component->Condition = "Probe(On)";
  auto* file = component->Files->AddNew<TkyFile>();
  file->Condition = "Probe(On)";
  EXPECT_FALSE(CheckCondition(*component));
  EXPECT_FALSE(CheckCondition(*file));
  component->Package = "other.kyp";  // unknown package: the main database
  EXPECT_TRUE(CheckCondition(*component));
  // Objects without an owner chain use the main database of the run.
  auto lone = TkyFeature::Create();
  lone->Condition = "Probe(On)";
  EXPECT_TRUE(CheckCondition(*lone));
}

TEST_F(ConditionTest, EvaluationErrorIsShownOnceAndAbortsSilently) {
  auto* f = db->Features->Item(0);
  f->Condition = "(1 +";
  EXPECT_THROW(CheckCondition(*f), EAbort);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("Expression evaluation error: ", 0), 0u) << reports[0];
  EXPECT_FALSE(f->ConditionCache.Cached);

  // An error in a nested evaluation (a condition checked while substituting) is shown once.
  reports.clear();
  AddVariable(*db->Variables, "Bad", "x", "1 / ");
  f->Condition = "%Bad% = x";
  EXPECT_THROW(CheckCondition(*f), EAbort);
  EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
}  // namespace ky
