/*
 * Decides what a modification does with each feature and works out the sizes and progress totals
 * of a run. BuildFeatureActions first lists the installed IDs and then walks the project's visible
 * features, so an ID that the walk does not reach is still at actNone when the last loop turns it
 * into a removal. FeatureInstallsComponents reads that finished list. PrepareProgress starts from
 * a byte total such as SetupBytes returns and adds a share for the items that are not files.
 */
#include "install/featureactions.h"

#include <cmath>

#include "install/selection.h"
#include "expr/substitute.h"
#include "model/access.h"
#include "model/condition.h"
#include "model/database.h"
#include "model/features.h"
#include "sys/paths.h"

namespace ky {

KY_XML_PROPERTIES(TFeature) { return {KY_PROP(ID), KY_PROP(Action, kFeatureActionNames)}; }
KY_XML_PROPERTIES(TFeaturesList) { return {ItemElement<TFeature>("feature")}; }

TFeature* TFeaturesList::FindFeatureAction(const std::string& id) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Item(i)->ID, id)) return Item(i);
  return nullptr;
}

TFeature* TFeaturesList::AddFeatureAction(const std::string& id) {
  TFeature* f = AddNew<TFeature>();
  f->ID = id;
  f->Action = actNone;
  return f;
}

bool RecordMatches(const TkyFeature& feature, const TRecordedFeature& recorded) {
  if (!recorded.Found) return false;
  const int count = feature.Components->Count();
  if (static_cast<size_t>(count) != recorded.ComponentIDs.size()) return false;
  if (count == 0) return true;
  // One shared ID is enough once the counts agree: recorded A and B match project components B and
  // C, because B is in both.
  for (int i = 0; i < count; ++i) {
    const std::string& id = feature.Components->Item(i)->ID();
    for (const std::string& r : recorded.ComponentIDs)
      if (SameText(r, id)) return true;
  }
  return false;
}

void BuildFeatureActions(TkyMainDatabase* db, TFeaturesList& list, const std::vector<std::string>& installedFeatures,
                         const TRecordedFeatureLookup& recorded) {
  for (const std::string& id : installedFeatures) list.AddFeatureAction(id);
  ForEachVisibleFeature(db, [&](TkyFeature* f) {
    // An installed feature that is disabled in the project keeps actNone here and so ends as
    // actRemove.
    if (!f->Enabled) return;
    if (TFeature* a = list.FindFeatureAction(f->ID)) {
      // Without a lookup function the feature counts as unrecorded, which gives actRemove.
      a->Action = RecordMatches(*f, recorded ? recorded(f->ID) : TRecordedFeature{}) ? actNoReinstall : actRemove;
    } else if (State(*f) == fsEnabled) {
      list.AddFeatureAction(f->ID)->Action = actInstall;
    }
  });
  for (int i = 0; i < list.Count(); ++i)
    if (list.Item(i)->Action == actNone) list.Item(i)->Action = actRemove;
}

bool FeatureInstallsComponents(const TkyFeature& feature, bool modify, const TFeaturesList& list) {
  if (!modify) return true;
  const TFeature* a = list.FindFeatureAction(feature.ID);
  return a && a->Action != actNoReinstall;
}

std::int64_t RequiredSize(TkyMainDatabase* db) {
  if (db->Features->Count() > 0) return ListSize(db->Features.get(), true);
  std::int64_t sum = 0;
  for (int i = 0; i < db->Components->Count(); ++i) sum += db->Components->Item(i)->Size;
  return sum;
}

std::uint64_t SetupBytes(TkyMainDatabase* db, const TExternalBytes& externalBytes) {
  std::uint64_t bytes = 0;
  for (int i = 0; i < db->Packages->Count(); ++i) {
    const std::int64_t size = db->Packages->Item(i)->DataSize;
    // A negative size cast to unsigned would become a huge total.
    if (size > 0) bytes += static_cast<std::uint64_t>(size);
  }
  if (!externalBytes) return bytes;
  for (int i = 0; i < db->Components->Count(); ++i) {
    TkyComponent* c = db->Components->Item(i);
    TXMLObject* scope = ContextOf(c);
    for (int k = 0; k < c->Files->Count(); ++k) {
      auto* f = c->Files->ItemAs<TkyFile>(k);
      // These are the tests ExternalItems makes before it copies, so the total and the copied
      // bytes cover the same items.
      if (!f->Flags.Has(TkyFlag::external) || f->Action == TkyInstallAction::remove || !CheckCondition(*f)) continue;
      bytes += externalBytes(ParseTextDefault(AsContext(scope), 0, f->Src));
    }
  }
  return bytes;
}

std::uint64_t RoundHalfEven(double value) {
  if (value <= 0) return 0;
  return static_cast<std::uint64_t>(std::nearbyint(value));  // the default rounding mode: halves to even
}

TProgressCounts PrepareProgress(TkyMainDatabase* db, std::uint64_t setupBytes, std::uint64_t removeCount) {
  TProgressCounts p;
  // The extra 1 keeps the total above zero for a setup without any bytes.
  p.Total = setupBytes + 1;
  std::uint64_t count = removeCount;
  for (int i = 0; i < db->Components->Count(); ++i) {
    TkyComponent* c = db->Components->Item(i);
    count += static_cast<std::uint64_t>(c->Registry->Count() + c->IniFiles->Count() + c->Shortcuts->Count());
    for (int k = 0; k < c->RunApps->Count(); ++k) {
      const TkyWhenStart when = c->RunApps->ItemAs<TkyRunApp>(k)->WhenStart;
      if (when == TkyWhenStart::after_install || when == TkyWhenStart::before_install) ++count;
    }
  }
  if (count != 0) {
    // The factors make a quarter of the total. With 999 bytes the total is 1000 and x is 250; 10
    // items then get a unit of 25 and the total becomes 1250.
    std::uint64_t x = RoundHalfEven(static_cast<double>(p.Total) * 0.0125 * 20);
    // Raising x to the count keeps the unit at 1 or more: 400 items against x = 250 give a unit of
    // 1, not 0.
    if (x < count) x = count;
    p.Unit = RoundHalfEven(static_cast<double>(x) / static_cast<double>(count));
    p.Total += count * p.Unit;
  }
  return p;
}

}  // namespace ky
