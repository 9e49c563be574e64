// The feature actions of a modification, the required size and the progress totals.
#include <gtest/gtest.h>

#include "install/featureactions.h"
#include "model/features.h"
#include "model/model_fixture.h"
#include "xml/tag.h"

namespace ky {
namespace {

// Three installed features: Kept (same components), Changed (now two components), Dropped
// (no longer selected). New is selected and was not installed; Hidden is invisible.
constexpr char kProject[] = R"(<kyproject>
  <components>
    <component id="a" size="100"/><component id="b" size="20"/><component id="c" size="3"/>
    <component id="d" size="4"/>
  </components>
  <features>
    <feature id="Kept"><components><component id="a"/></components></feature>
    <feature id="Changed"><components><component id="b"/><component id="c"/></components></feature>
    <feature id="Dropped"><components><component id="d"/></components></feature>
    <feature id="New"><components><component id="c"/></components></feature>
    <feature id="Hidden" condition="0"><components><component id="d"/></components></feature>
  </features>
</kyproject>)";

class FeatureActionsTest : public test::ModelFixture {
protected:
  FeatureActionsTest() {
    TXMLTag project;
    project.Parse(kProject);
    db->MergeFrom(project);
  }
  TkyFeature* F(const std::string& id) { return db->Features->FindByID(id) ? dynamic_cast<TkyFeature*>(db->Features->FindByID(id)) : nullptr; }

  std::string Actions() {
    std::string out;
    for (int i = 0; i < list->Count(); ++i)
      out += (i ? " " : "") + list->Item(i)->ID + ":" + kFeatureActionNames[list->Item(i)->Action];
    return out;
  }
  std::unique_ptr<TFeaturesList> list = TFeaturesList::Create();
};

TEST_F(FeatureActionsTest, AModificationKeepsRemovesReinstallsAndAdds) {
  for (const char* id : {"Kept", "Changed", "New"}) SetState(F(id), true);
  // What the uninstall data recorded: Kept with a, Changed with b only, Dropped with d.
  auto recorded = [](const std::string& id) -> TRecordedFeature {
    if (id == "Kept") return {true, {"A"}};
    if (id == "Changed") return {true, {"b"}};
    if (id == "Dropped") return {true, {"d"}};
    return {};
  };
  BuildFeatureActions(db.get(), *list, {"Kept", "Changed", "Dropped"}, recorded);
  EXPECT_EQ(Actions(), "Kept:actNoReinstall Changed:actRemove Dropped:actRemove New:actInstall");
  EXPECT_FALSE(FeatureInstallsComponents(*F("Kept"), true, *list));
  EXPECT_TRUE(FeatureInstallsComponents(*F("Changed"), true, *list));
  EXPECT_TRUE(FeatureInstallsComponents(*F("New"), true, *list));
  EXPECT_TRUE(FeatureInstallsComponents(*F("Kept"), false, *list));  // outside a modification
  EXPECT_EQ(list->FindFeatureAction("kept"), list->Item(0));
}

TEST_F(FeatureActionsTest, TheListIsStoredWithLowerCaseActionsAndWithoutActNone) {
  list->AddFeatureAction("One")->Action = actInstall;
  list->AddFeatureAction("Two");
  const std::string xml = list->SaveToString(TFeaturesList::kRootName);
  EXPECT_NE(xml.find("action=\"actinstall\""), std::string::npos) << xml;
  EXPECT_EQ(xml.find("actnone"), std::string::npos) << xml;
  auto back = TFeaturesList::Create();
  back->LoadFromString(xml, TFeaturesList::kRootName);
  ASSERT_EQ(back->Count(), 2);
  EXPECT_EQ(back->Item(0)->Action, actInstall);
  EXPECT_EQ(back->Item(1)->Action, actNone);
}

TEST_F(FeatureActionsTest, RecordMatchesComparesCountAndOneSharedComponent) {
  struct Case {
    const char* feature;
    TRecordedFeature recorded;
    bool matches;
  } cases[] = {
      {"Kept", {true, {"a"}}, true},
      {"Kept", {true, {"x"}}, false},           // same count, none shared
      {"Changed", {true, {"c", "zz"}}, true},   // same count, one shared
      {"Changed", {true, {"b"}}, false},        // count differs
      {"Kept", {false, {"a"}}, false},          // no record
  };
  for (const Case& c : cases) EXPECT_EQ(RecordMatches(*F(c.feature), c.recorded), c.matches) << c.feature;
}

TEST_F(FeatureActionsTest, RequiredSizeCountsEnabledFeaturesOrEveryComponent) {
  SetState(F("Kept"), true);
  SetState(F("New"), true);
  EXPECT_EQ(RequiredSize(db.get()), 103);
  db->Features->Clear();
  EXPECT_EQ(RequiredSize(db.get()), 127);
}

TEST_F(FeatureActionsTest, ProgressTotalsRoundToEvenAndGiveEveryItemAUnit) {
  // No non-file items: total = bytes + 1, no unit.
  TProgressCounts p = PrepareProgress(db.get(), 1000, 0);
  EXPECT_EQ(p.Total, 1001u);
  EXPECT_EQ(p.Unit, 0u);
  EXPECT_EQ(p.Done, 0u);
  // 4 removals: x = round(1001 / 4) = 250, unit = round(250 / 4) = 62 (62.5 to even).
  p = PrepareProgress(db.get(), 1000, 4);
  EXPECT_EQ(p.Unit, 62u);
  EXPECT_EQ(p.Total, 1001u + 4 * 62);
  // Only non-file items: x is at least the count, so each still advances by a whole unit.
  p = PrepareProgress(db.get(), 0, 3);
  EXPECT_EQ(p.Unit, 1u);
  EXPECT_EQ(p.Total, 1u + 3);
  EXPECT_EQ(RoundHalfEven(2.5), 2u);
  EXPECT_EQ(RoundHalfEven(3.5), 4u);
}

}  // namespace
}  // namespace ky
