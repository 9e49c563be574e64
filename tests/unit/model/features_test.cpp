// Feature selection over one small project: finding visible features, state changes with
// required features, exclusions and dependencies, partial parents, install types keeping
// the user's top-level changes, sizes of shared components, the change hooks and the
// condition lock that keeps every condition to one evaluation per operation.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/features.h"
#include "model/installtypes.h"
#include "model_fixture.h"

namespace ky {
namespace {

// Secret (hidden) and its child come first, so an empty ID finds Core. Tools has no
// components of its own, Docs has. Editor depends on Viewer; Lite excepts the required
// Core; Ping and Pong depend on each other, and Ping excepts a reference without an ID.
// "shared" belongs to Viewer and Editor; "hiddencomp" has a false condition.
constexpr char kProject[] = R"(<kyproject>
  <components>
    <component id="core" size="100"/>
    <component id="shared" size="10"/>
    <component id="viewer" size="20"/>
    <component id="editor" size="30"/>
    <component id="manual" size="5"/>
    <component id="hiddencomp" size="1000" condition="0"/>
  </components>
  <features>
    <feature id="Secret"><components><component id="core"/></components>
      <features><feature id="SecretChild"/></features></feature>
    <feature id="Core" required="1"><components><component id="core"/></components></feature>
    <feature id="Tools">
      <features>
        <feature id="Viewer"><components><component id="viewer"/><component id="shared"/></components></feature>
        <feature id="Editor">
          <components><component id="editor"/><component id="shared"/></components>
          <depends><feature id="viewer"/></depends>
        </feature>
      </features>
    </feature>
    <feature id="Docs"><components><component id="manual"/><component id="hiddencomp"/></components>
      <features><feature id="Guide"/><feature id="Samples"/></features></feature>
    <feature id="Lite"><excepts><feature id="Core"/></excepts></feature>
    <feature id="Ping"><depends><feature id="Pong"/></depends><excepts><feature/></excepts></feature>
    <feature id="Pong"><depends><feature id="Ping"/></depends></feature>
  </features>
  <installtypes>
    <installtype id="Typical" default="1"><features><feature id="Core"/><feature id="Viewer"/></features></installtype>
    <installtype id="Full"><features><feature id="Core"/><feature id="Tools"/><feature id="Docs"/></features></installtype>
    <installtype id="Hidden" condition="0"><features><feature id="Docs"/></features></installtype>
    <installtype id="LiteFirst"><features><feature id="Lite"/><feature id="Core"/></features></installtype>
    <installtype id="LiteLast"><features><feature id="Core"/><feature id="Lite"/></features></installtype>
  </installtypes>
</kyproject>)";

// GoogleTest builds a new fixture object for each test, so the project is parsed afresh and no
// feature state or edited condition carries over to the next test. The recorders at the end of the
// class are filled by lambdas that the constructor installs. They gather from the first operation
// on, so a test that wants the effect of a single operation clears the recorder just before it.
class FeaturesTest : public test::ModelFixture {
protected:
  FeaturesTest() {
    TXMLTag project;
    project.Parse(kProject);
    // The merge has to come before the ForEach below, which can only reach features already in the
    // tree. A feature that a test adds later has no Show condition, so it is visible and is not
    // counted.
    db->MergeFrom(project);
    // Show(id) counts its evaluations per feature and hides Secret.
    evaluator.AddFunction("Show", 1,
                          [this](TztEvaluator&, const TztFunction&, const std::vector<std::string>& args,
                                 TztContext&, std::string& result) {
                            // The key is the ID spelled in the condition text, and its count
                            // starts at zero on first use. A feature whose condition is not
                            // checked gets no entry at all, which lets a test tell that
                            // SecretChild was not reached.
                            ++evaluations[args[0]];
                            result = args[0] == "Secret" ? "0" : "1";
                          });
    // The ID is quoted into the expression, so Core gets Show('Core') and the lambda receives the
    // plain string Core. IDs in the project must therefore stay free of quote characters. The
    // conditions on the component and the install type are left as they are and do not add to the
    // counts.
    ForEach(db->Features.get(), [](TkyFeature* f) { f->Condition = "Show('" + f->ID + "')"; });
    // The separator is chosen before the append: the first change gives "Editor", the second makes
    // it "Editor Viewer". Without a leading blank the tests can compare the whole string,
    // including order and repeats.
    db->OnFeatureStateChanged = [this](TkyFeature* f) { changes += (changes.empty() ? "" : " ") + f->ID; };
    db->OnInstallTypeChanged = [this](TkyInstallType* t) { typeChanges.push_back(t->ID); };
  }

  // Walks in pre-order, a feature before its children, and an empty list ends the recursion.
  // Conditions are not consulted, so Secret and SecretChild are visited too and the walk itself
  // leaves the evaluation counts alone.
  template <class F>
  static void ForEach(TkyFeatures* list, const F& f) {
    for (int i = 0; i < list->Count(); ++i) {
      f(list->Item(i));
      ForEach(list->Item(i)->Features.get(), f);
    }
  }

  // Unlike FindFeature, this ignores visibility, so hidden features can be inspected, and it
  // compares IDs with exact case. If two features share an ID, the last one in pre-order wins. An
  // unknown ID fails the test but still returns null, which callers dereference, so pass only IDs
  // that exist in the tree.
  TkyFeature* Feature(const std::string& id) {
    TkyFeature* found = nullptr;
    ForEach(db->Features.get(), [&](TkyFeature* f) {
      if (f->ID == id) found = f;
    });
    EXPECT_NE(found, nullptr) << id;
    return found;
  }

  // "Id:state ..." for the features named in `expected`, in the same order.
  std::string StatesOf(const std::string& expected) {
    std::istringstream in(expected);
    std::string item, out;
    while (in >> item) {
      // Only the text before the colon is used. For "Tools:2" this looks up Tools and appends its
      // real state, so the expected number cannot slip into the result, and a mismatch prints all
      // the named features side by side.
      std::string id = item.substr(0, item.find(':'));
      out += (out.empty() ? "" : " ") + id + ":" + std::to_string(State(*Feature(id)));
    }
    return out;
  }

  // What the feature-state command does: the change, and on success the record of it.
  bool UserSets(const std::string& id, bool enable) {
    bool ok = SetFeatureState(db.get(), id, enable);
    // Only a successful change is recorded. When the user asks to switch the required Core off,
    // the call answers false and Core does not enter the set, so reapplying an install type has no
    // user choice to keep for it.
    if (ok) db->UserChangedFeatures.insert(id);
    return ok;
  }

  // Evaluation counts by feature ID. Operations are measured by clearing the map first and reading
  // it afterwards.
  std::map<std::string, int> evaluations;
  std::string changes;
  std::vector<std::string> typeChanges;
};

// ---- state changes as scenario tables ----

struct Step {
  // The kind picks the call: Set changes a feature directly, User also records the change as the
  // user's own, and Type activates the install type named by id.
  enum Kind { Set, User, Type } kind;
  std::string id;
  // Not read for Type steps, but it has to be written out when the result after it is given,
  // because the initializers are positional: {Step::Type, "Nope", true, false} expects a refusal.
  bool enable = true;
  bool result = true;  // what the call answers
};

// One table row. The steps run in order on a fresh project, and features left out of the expected
// string are not checked. The name becomes part of the test name, so it must be unique and hold
// only letters, digits and underscores.
struct Scenario {
  const char* name;
  std::vector<Step> steps;
  const char* expected;  // "Id:state ..." afterwards
};

// Combines the project fixture with a parameter, so the rows are independent of each other
// although they share one test body.
class FeatureScenarios : public FeaturesTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(FeatureScenarios, EndsInTheExpectedStates) {
  const Scenario& scenario = GetParam();
  for (const Step& step : scenario.steps) {
    // The answer of a step is checked right after it, so a wrong refusal is reported at the step
    // that caused it and not only through the final states.
    bool result = false;
    switch (step.kind) {
      case Step::Set: result = SetFeatureState(db.get(), step.id, step.enable); break;
      case Step::User: result = UserSets(step.id, step.enable); break;
      case Step::Type: result = SetActiveInstallType(db.get(), step.id); break;
    }
    EXPECT_EQ(result, step.result) << step.id;
  }
  // The expected string serves twice: it tells StatesOf which features to read and in which order,
  // and it is the value compared against.
  EXPECT_EQ(StatesOf(scenario.expected), scenario.expected);
  // Switching a required feature off on another feature's behalf never loses its Required.
  EXPECT_TRUE(Feature("Core")->Required);
  // The walk includes hidden features, so a Required flag that was set by mistake anywhere in the
  // tree is found as well.
  ForEach(db->Features.get(), [](TkyFeature* f) { EXPECT_EQ(f->Required, f->ID == "Core") << f->ID; });
}

// Shared by the rows that apply the type, change something and apply it again. The second use is
// the reapply, which behaves differently from a switch to another type.
const Step kTypical{Step::Type, "Typical"};

// In the expected strings 0 is disabled, 1 enabled and 2 partial. Enabling Viewer alone leaves one
// of two children on, so Tools is 2; enabling Editor brings Viewer along and Tools becomes 1. With
// both children off, Tools falls to 0 because it has no components, while Docs stays at 2 because
// it has its own.
INSTANTIATE_TEST_SUITE_P(
    Table, FeatureScenarios,
    ::testing::Values(
        Scenario{"ExclusionSwitchesOffARequiredFeature",
                 {{Step::Set, "Core"}, {Step::Set, "Lite"}},
                 "Core:0 Lite:1"},
        Scenario{"RequiredFeatureCannotBeSwitchedOff",
                 {{Step::Set, "Core"}, {Step::Set, "Core", false, false}},
                 "Core:1"},
        Scenario{"RequiredFeatureSwitchesOnWhenAskedOff", {{Step::Set, "Core", false, false}}, "Core:1"},
        Scenario{"DependencyIsEnabled", {{Step::Set, "Editor"}}, "Tools:1 Viewer:1 Editor:1"},
        Scenario{"DisablingADependencyDisablesTheDependent",
                 {{Step::Set, "Editor"}, {Step::Set, "Viewer", false}},
                 "Tools:0 Viewer:0 Editor:0"},
        Scenario{"DisablingTheDependentKeepsTheDependency",
                 {{Step::Set, "Editor"}, {Step::Set, "Editor", false}},
                 "Tools:2 Viewer:1 Editor:0"},
        Scenario{"ReferenceWithoutIDNamesNothing", {{Step::Set, "Core"}, {Step::Set, "Ping"}}, "Core:1 Ping:1"},
        Scenario{"CircularDependsEnd", {{Step::Set, "Ping"}}, "Ping:1 Pong:1"},
        Scenario{"CircularDependsEndWhenDisabling",
                 {{Step::Set, "Ping"}, {Step::Set, "Pong", false}},
                 "Ping:0 Pong:0"},
        Scenario{"ParentEnablesItsChildren", {{Step::Set, "Tools"}}, "Tools:1 Viewer:1 Editor:1"},
        Scenario{"OneChildOfTwoGivesAPartialParent", {{Step::Set, "Viewer"}}, "Tools:2 Viewer:1 Editor:0"},
        Scenario{"NoChildLeftDisablesAParentWithoutComponents",
                 {{Step::Set, "Tools"}, {Step::Set, "Editor", false}, {Step::Set, "Viewer", false}},
                 "Tools:0 Viewer:0 Editor:0"},
        Scenario{"NoChildLeftKeepsAParentWithComponentsPartial",
                 {{Step::Set, "Docs"}, {Step::Set, "Guide", false}, {Step::Set, "Samples", false}},
                 "Docs:2 Guide:0 Samples:0"},
        Scenario{"DisabledParentWithComponentsStaysDisabled",
                 {{Step::Set, "Docs"}, {Step::Set, "Docs", false}},
                 "Docs:0 Guide:0 Samples:0"},
        Scenario{"ParentSwitchedOnByAChildKeepsItsOwnComponents",
                 {{Step::Set, "Guide"}, {Step::Set, "Guide", false}},
                 "Docs:2 Guide:0"},
        Scenario{"ChildSwitchesOnItsParent", {{Step::Set, "Guide"}}, "Docs:2 Guide:1 Samples:0"},
        Scenario{"HiddenFeatureCannotChange",
                 {{Step::Set, "Secret", true, false}, {Step::Set, "SecretChild", true, false}},
                 "Secret:0 SecretChild:0"},
        Scenario{"UnknownIDChangesNothing", {{Step::Set, "Nope", true, false}}, "Core:0 Tools:0"},
        Scenario{"EmptyIDIsTheFirstVisibleFeature", {{Step::Set, ""}}, "Core:1 Tools:0"},
        Scenario{"IDsIgnoreCase", {{Step::Set, "eDiToR"}}, "Viewer:1 Editor:1"},
        Scenario{"InstallTypeEnablesItsFeatures",
                 {kTypical},
                 "Core:1 Tools:2 Viewer:1 Editor:0 Docs:0 Lite:0"},
        Scenario{"ReapplyingKeepsTopLevelUserChanges",
                 {kTypical, {Step::User, "Docs"}, {Step::User, "Core", false, false}, kTypical},
                 "Core:1 Docs:1 Guide:1 Samples:1 Viewer:1"},
        Scenario{"ReapplyingKeepsAUserSwitchOff",
                 {{Step::Type, "Full"}, {Step::User, "Docs", false}, {Step::Type, "Full"}},
                 "Docs:0 Tools:1"},
        Scenario{"ReapplyingResetsChangesBelowTheTopLevel",
                 {kTypical, {Step::User, "Editor"}, kTypical},
                 "Tools:2 Viewer:1 Editor:0"},
        Scenario{"SwitchingTypesResetsUserChanges",
                 {kTypical, {Step::User, "Docs"}, {Step::Type, "Full"}, kTypical},
                 "Core:1 Docs:0 Tools:2"},
        Scenario{"FailedSwitchStillForgetsUserChanges",
                 {kTypical, {Step::User, "Docs"}, {Step::Type, "Nope", true, false}, kTypical},
                 "Docs:0"},
        Scenario{"HiddenTypeIsRefused", {kTypical, {Step::Type, "Hidden", true, false}}, "Docs:0 Viewer:1"},
        Scenario{"ExclusionKeepsALaterFeatureOfTheTypeOff", {{Step::Type, "LiteFirst"}}, "Lite:1 Core:0"},
        Scenario{"LaterFeatureSwitchesOffAnEarlierOne", {{Step::Type, "LiteLast"}}, "Core:0 Lite:1"},
        Scenario{"ExcludedRequiredFeatureCanBeSwitchedOnLater",
                 {{Step::Type, "LiteLast"}, {Step::Set, "Core"}},
                 "Core:1 Lite:1"}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// ---- finding features ----

TEST_F(FeaturesTest, WalkingWithNextVisitsEveryVisibleFeatureInPreOrder) {
  // Pong has no children, so it can never be a real parent and is unambiguous as a marker.
  TkyFeature* const sentinel = Feature("Pong");  // a parent left as passed shows up as this
  std::string walk, parents;
  std::string id;  // empty: the first visible feature (Secret is hidden)
  // The bound stops the test if the next links ever form a loop; ten visible features need ten
  // rounds.
  for (int guard = 0; guard < 20; ++guard) {
    TkyFeature* parent = sentinel;
    TkyFeature* next = nullptr;
    TkyFeature* found = FindFeature(db->Features.get(), id, parent, next);
    ASSERT_NE(found, nullptr) << id;
    walk += (walk.empty() ? "" : " ") + found->ID;
    parents += (parents.empty() ? "" : " ") + (parent == sentinel ? std::string("-") : parent->ID);
    if (!next) break;
    // The walk continues by ID and not by pointer, so it relies on the visible IDs being unique. A
    // duplicate would lead back to the first match.
    id = next->ID;
  }
  // Next goes down before it goes sideways: after Tools comes its child Viewer, and after Editor,
  // the last child, it climbs out to Docs.
  EXPECT_EQ(walk, "Core Tools Viewer Editor Docs Guide Samples Lite Ping Pong");
  EXPECT_EQ(parents, "- - Tools Tools - Docs Docs - - -");
}

TEST_F(FeaturesTest, FindFeatureSkipsHiddenSubtrees) {
  TkyFeature* parent = nullptr;
  // Starts as a real feature, so the null checked below proves that a failed search resets next.
  // SecretChild's own condition is true; it is unreachable only because its parent is hidden.
  TkyFeature* next = Feature("Core");
  EXPECT_EQ(FindFeature(db->Features.get(), "SecretChild", parent, next), nullptr);
  EXPECT_EQ(next, nullptr);
  EXPECT_EQ(FindFeature(db->Features.get(), "secret"), nullptr);
  EXPECT_EQ(FindFeature(db->Features.get(), "")->ID, "Core");
  EXPECT_EQ(FindFeature(db->Features.get(), "samples")->ID, "Samples");
  // A hidden first child: the walk from its parent goes to the visible sibling.
  Feature("Viewer")->Condition = "0";
  EXPECT_EQ(FindFeature(db->Features.get(), "Tools", parent, next)->ID, "Tools");
  EXPECT_EQ(next->ID, "Editor");
  // The second argument is the index to start from. Secret at index 0 is passed over for Core, and
  // index 9 lies beyond the seven top-level features, which gives null.
  EXPECT_EQ(FirstVisible(db->Features.get(), 0)->ID, "Core");
  EXPECT_EQ(FirstVisible(Feature("Tools")->Features.get(), 0)->ID, "Editor");
  EXPECT_EQ(FirstVisible(db->Features.get(), 9), nullptr);
  // The first visible one of two features with the same ID.
  TkyFeature* second = db->Features->AddNew<TkyFeature>();
  // The original Viewer was hidden above, so the search must go on to this one, which has no
  // condition. The different case shows again that IDs are matched without regard to it.
  second->ID = "VIEWER";
  // Both outputs start at Core to tell them apart afterwards: for a top-level match parent is left
  // as passed, while next is cleared because nothing visible follows the last feature.
  parent = next = Feature("Core");
  EXPECT_EQ(FindFeature(db->Features.get(), "viewer", parent, next), second);
  EXPECT_EQ(parent, Feature("Core"));
  EXPECT_EQ(next, nullptr);
}

TEST_F(FeaturesTest, FindInstallTypeSkipsHiddenTypes) {
  struct Case {
    const char* id;
    const char* found;  // "" for none
    const char* next;
  };
  for (const Case& c : std::vector<Case>{{"", "Typical", "Full"},
                                         {"full", "Full", "LiteFirst"},
                                         {"Hidden", "", ""},
                                         {"LiteLast", "LiteLast", ""},
                                         {"Nope", "", ""}}) {
    // Starts at a real type, so an unwritten output would show up as Typical in the rows that
    // expect none. Full's successor is LiteFirst because the Hidden type between them is skipped.
    TkyInstallType* next = db->InstallTypes->Item(0);
    TkyInstallType* found = FindInstallType(db->InstallTypes.get(), c.id, next);
    EXPECT_EQ(found ? found->ID : "", c.found) << c.id;
    EXPECT_EQ(next ? next->ID : "", c.next) << c.id;
  }
}

// ---- install types, hooks ----

TEST_F(FeaturesTest, InstallTypeBecomesActiveAndIsReported) {
  ASSERT_TRUE(SetActiveInstallType(db.get(), "full"));
  // The request was "full", but the stored name takes the spelling of the type itself.
  EXPECT_EQ(db->ActiveInstallType, "Full");
  EXPECT_EQ(db->InstallTypes->Active, db->InstallTypes->Item(1));
  // Both refusals must leave the active name and pointer alone and must not fire the hook, which
  // is why typeChanges holds a single entry at the end.
  EXPECT_FALSE(SetActiveInstallType(db.get(), "Hidden"));
  EXPECT_FALSE(SetActiveInstallType(db.get(), "Nope"));
  EXPECT_EQ(db->ActiveInstallType, "Full");
  EXPECT_EQ(db->InstallTypes->Active, db->InstallTypes->Item(1));
  EXPECT_EQ(typeChanges, std::vector<std::string>{"Full"});
}

TEST_F(FeaturesTest, StateChangeHookSeesEveryChangeOnce) {
  ASSERT_TRUE(SetFeatureState(db.get(), "Editor", true));
  EXPECT_EQ(changes, "Editor Viewer Tools");  // the feature, its dependency, the parent
  changes.clear();
  ASSERT_TRUE(SetFeatureState(db.get(), "Editor", true));
  EXPECT_EQ(changes, "");  // nothing changed
  ASSERT_TRUE(SetFeatureState(db.get(), "Viewer", false));
  // Switching Viewer off takes its dependent Editor along, and Tools then goes from 1 to 0. Tools
  // is reported once, although two of its children changed.
  EXPECT_EQ(changes, "Viewer Editor Tools");
  changes.clear();
  ASSERT_TRUE(SetFeatureState(db.get(), "Guide", true));
  EXPECT_EQ(changes, "Guide Docs");  // 0 -> 2
  changes.clear();
  ASSERT_TRUE(SetFeatureState(db.get(), "Samples", true));
  EXPECT_EQ(changes, "Samples Docs");  // 2 -> 1 is a change too
}

TEST_F(FeaturesTest, ExcludedListIsSharedByNestedCallsAndKeptPerThread) {
  // While Lite is being enabled, Core has just been excluded and switched off: the hook tries
  // to switch it on again, once on this thread (same operation) and once on another thread.
  struct Case {
    bool otherThread;
    bool nestedResult;
    int core;
  };
  for (const Case& c : std::vector<Case>{{false, false, fsDisabled}, {true, true, fsEnabled}}) {
    SetFeatureState(db.get(), "Lite", false);
    // Core has to be on, or enabling Lite would not switch it off and the hook would have nothing
    // to react to. In the second pass this also shows that the exclusion of the first pass has
    // ended, since Core was left off there.
    ASSERT_TRUE(SetFeatureState(db.get(), "Core", true));
    // Starts as the opposite of the expected answer, so the check below fails if the hook never
    // makes its nested call.
    bool nested = !c.nestedResult;
    bool once = false;
    db->OnFeatureStateChanged = [&](TkyFeature* f) {
      // Reacts only to the first report of Core being off. The flag is set before the nested call,
      // because that call can fire this same hook again.
      if (f->ID != "Core" || f->Enabled || once) return;
      once = true;
      // The other thread is joined at once, so the outer operation waits inside the hook and the
      // two never touch the project at the same time. Only the thread differs between the cases.
      if (c.otherThread)
        std::thread([&] { nested = SetFeatureState(db.get(), "Core", true); }).join();
      else
        nested = SetFeatureState(db.get(), "Core", true);
    };
    ASSERT_TRUE(SetFeatureState(db.get(), "Lite", true));
    // The hook refers to locals of this loop pass, so it must be removed before they go out of
    // scope.
    db->OnFeatureStateChanged = nullptr;
    EXPECT_TRUE(once);
    EXPECT_EQ(nested, c.nestedResult) << c.otherThread;
    EXPECT_EQ(State(*Feature("Core")), c.core) << c.otherThread;
    EXPECT_EQ(State(*Feature("Lite")), fsEnabled) << c.otherThread;
  }
  // The operation's list is gone with it.
  EXPECT_TRUE(SetFeatureState(db.get(), "Core", true));
}

TEST_F(FeaturesTest, OperationsEvaluateEachConditionOnce) {
  // The project has twelve features, and all but SecretChild can have their condition checked.
  const int features = 11;  // Secret's child is never reached
  struct Case {
    const char* name;
    std::function<void()> operation;
  };
  // The operations build on one another in this order: Viewer is switched off while Editor depends
  // on it, and LiteLast replaces the active Full.
  for (const Case& c : std::vector<Case>{
           {"SetFeatureState", [&] { SetFeatureState(db.get(), "Editor", true); }},
           {"SetFeatureState off", [&] { SetFeatureState(db.get(), "Viewer", false); }},
           {"SetActiveInstallType", [&] { SetActiveInstallType(db.get(), "Full"); }},
           {"SetActiveInstallType again", [&] { SetActiveInstallType(db.get(), "LiteLast"); }},
       }) {
    evaluations.clear();
    c.operation();
    int total = 0;
    for (const auto& [id, count] : evaluations) {
      EXPECT_EQ(count, 1) << c.name << ": " << id;
      total += count;
    }
    EXPECT_LE(total, features) << c.name;
    // count() is used because indexing the map would insert the very entry whose absence is being
    // checked.
    EXPECT_EQ(evaluations.count("SecretChild"), 0u) << c.name;
  }
  // Without a lock around it, a condition is evaluated at every check.
  evaluations.clear();
  CheckCondition(*Feature("Core"));
  CheckCondition(*Feature("Core"));
  EXPECT_EQ(evaluations["Core"], 2);
}

TEST_F(FeaturesTest, ConditionChangesAreSeenByTheNextOperation) {
  ASSERT_TRUE(SetFeatureState(db.get(), "Docs", true));
  // The first operation already evaluated this condition as true. The refusal below shows that its
  // cached result did not outlive that operation.
  Feature("Docs")->Condition = "0";
  EXPECT_FALSE(SetFeatureState(db.get(), "Docs", false));
  EXPECT_EQ(State(*Feature("Docs")), fsEnabled);  // hidden features keep their state
  // Docs is still enabled but hidden, so it does not count, and the visible rest is disabled.
  EXPECT_EQ(AggregateState(db->Features.get()), fsDisabled);
}

TEST_F(FeaturesTest, AggregateStateOfTheTree) {
  EXPECT_EQ(AggregateState(db->Features.get()), fsDisabled);
  // Writes the flag directly, so no exclusion or dependency takes effect: Lite and Core are both
  // on here, which SetFeatureState would not allow when enabling Lite.
  ForEach(db->Features.get(), [](TkyFeature* f) { f->Enabled = true; });
  EXPECT_EQ(AggregateState(db->Features.get()), fsEnabled);
  SetState(Feature("Guide"), false);
  EXPECT_EQ(AggregateState(db->Features.get()), fsPartial);
  EXPECT_EQ(RecalcState(Feature("Docs")), fsPartial);
  // Secret's flag was set above as well, so this result comes from its false condition and not
  // from its stored state.
  EXPECT_EQ(RecalcState(Feature("Secret")), fsDisabled);  // hidden
}

// ---- sizes ----

TEST_F(FeaturesTest, SharedComponentsCountOnce) {
  struct Case {
    const char* id;  // "" for the whole tree
    bool onlyEnabled;
    std::int32_t size;
  };
  // Typical: Core and Viewer enabled, Tools partial.
  ASSERT_TRUE(SetActiveInstallType(db.get(), "Typical"));
  // Over the whole tree "shared" is listed by Viewer and Editor but added once, giving 165. With
  // only enabled features Editor's 30 and manual's 5 drop out, leaving 130. Tools is merely
  // partial, yet its enabled child Viewer still contributes 30.
  for (const Case& c : std::vector<Case>{
           {"", false, 100 + 20 + 10 + 30 + 5},  // Secret hidden, hiddencomp has a false condition
           {"", true, 100 + 20 + 10},
           {"Tools", false, 20 + 10 + 30},
           {"Tools", true, 20 + 10},
           {"Editor", false, 30 + 10},  // a new computation counts "shared" again
           {"Editor", true, 0},
           {"Docs", false, 5},
           {"Secret", false, 0},
       }) {
    // An empty ID selects the size of the whole list, so the table needs no separate flag for it.
    std::int32_t size = *c.id ? FeatureSize(Feature(c.id), c.onlyEnabled) : ListSize(db->Features.get(), c.onlyEnabled);
    EXPECT_EQ(size, c.size) << c.id << " " << c.onlyEnabled;
  }
}

}  // namespace
}  // namespace ky
