// What a run installs and removes, and how far it has come: the feature actions of a
// modification (TFeature in TFeaturesList), the required size for the free-space test and the
// progress totals.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/enums.h"
#include "xml/object_list.h"

namespace ky {

class TkyMainDatabase;
class TkyFeature;

enum TFeatureAction : std::uint8_t { actNone, actInstall, actRemove, actNoReinstall };
inline constexpr const char* kFeatureActionNames[] = {"actNone", "actInstall", "actRemove", "actNoReinstall"};

// What a modification does with one feature.
class TFeature : public TXMLObject {
  KY_XML_CLASS(TFeature, TXMLObject)

  std::string ID;
  TFeatureAction Action = actNone;
};

class TFeaturesList : public TXMLObjectList {
  KY_XML_CLASS(TFeaturesList, TXMLObjectList)

  static constexpr const char* kRootName = "featureslist";

  TFeature* Item(int index) const { return ItemAs<TFeature>(index); }
  // The first record of the ID (ignoring case), or none.
  TFeature* FindFeatureAction(const std::string& id) const;
  // A new record of the ID with actNone, appended.
  TFeature* AddFeatureAction(const std::string& id);

  bool SaveToFile(const std::string& file) const { return TXMLObject::SaveToFile(file, kRootName); }
  bool LoadFromFile(const std::string& file) { return TXMLObject::LoadFromFile(file, kRootName); }
};

// What the uninstall data recorded of an installed feature: whether it has a record, and the
// IDs of its components.
struct TRecordedFeature {
  bool Found = false;
  std::vector<std::string> ComponentIDs;
};
using TRecordedFeatureLookup = std::function<TRecordedFeature(const std::string& featureID)>;

// Whether the recorded feature still matches the project feature: as many components, and
// either none or at least one of them among the recorded ones.
bool RecordMatches(const TkyFeature& feature, const TRecordedFeature& recorded);

// The feature actions of a modification: a record per installed feature (installedFeatures,
// the keys of the log's "InstalledFeature" section in file order); every visible enabled
// feature gets actNoReinstall when its record matches, actRemove when it does not, and
// actInstall when it has no record and is fully enabled; what stays at actNone gets actRemove.
void BuildFeatureActions(TkyMainDatabase* db, TFeaturesList& list, const std::vector<std::string>& installedFeatures,
                         const TRecordedFeatureLookup& recorded);

// Whether the feature selects its components in this run: always outside a modification; in
// a modification only when the list has a record for it that is not actNoReinstall.
bool FeatureInstallsComponents(const TkyFeature& feature, bool modify, const TFeaturesList& list);

// Kilobytes the installation needs: the enabled features' ListSize, or without features the
// sum of the components' Size.
std::int64_t RequiredSize(TkyMainDatabase* db);

// Files of an external item, for the byte total: the sizes of the files its expanded Src
// matches in its folder and, recursively, in subfolders whose names match the same pattern.
using TExternalBytes = std::function<std::uint64_t(const std::string& expandedSrc)>;
// The packages' DataSize plus the bytes of every external file item whose condition holds.
std::uint64_t SetupBytes(TkyMainDatabase* db, const TExternalBytes& externalBytes);

// Done and total of a run, and the unit each item that is not a file adds.
struct TProgressCounts {
  std::uint64_t Done = 0;
  std::uint64_t Total = 0;
  std::uint64_t Unit = 0;
};

// Round to the nearest integer, halves to even.
std::uint64_t RoundHalfEven(double value);

// The totals before an installation: done 0, total bytes + 1; with non-file items (registry,
// INI, shortcuts, run-apps after or before the installation of the components to install,
// plus removeCount) the unit is round(max(quarter of the total, count) / count) and the total
// grows by count units.
TProgressCounts PrepareProgress(TkyMainDatabase* db, std::uint64_t setupBytes, std::uint64_t removeCount);

}  // namespace ky
