// The portable rules of the file step: which item a cabinet entry belongs to, where it goes,
// which entry names are safe, and whether an existing file is kept (the version rule).
#pragma once

#include <cstdint>
#include <string>

#include "sys/version.h"

namespace ky {

class TkyComponent;
class TkyFile;

// Wildcards "*" and "?" over a whole file name, ignoring case.
bool MatchesMask(const std::string& name, const std::string& mask);
bool HasWildcard(const std::string& text);

// A data entry "data\<component>\<rest>": the component ID and the rest. False for any other
// entry (also one without a backslash after the component ID).
bool SplitDataEntry(const std::string& entry, std::string& componentID, std::string& rest);

// Whether an entry path (or a relative path built from one) stays below the folder it is
// joined to: no empty, "." or ".." component (nor one made of dots and blanks, which Windows
// shortens to ".."), no drive, colon or leading backslash.
bool IsSafeRelativePath(const std::string& path);

// The index of the component's file item that the rest of a data entry belongs to, scanning
// from searchStart: items to remove and items whose external flag differs from externalMode
// are passed over; a wildcard Src matches files of its folder and of its subfolders; an item
// whose condition is false is passed over. -1 when none matches.
int MatchEntryItem(TkyComponent& component, const std::string& rest, int searchStart, bool externalMode);

// The unexpanded destination of an entry: for an item whose Src or Dst has a wildcard, the
// folder of Dst + the entry's path below the folder of Src (relative: the path of the entry
// below the component, or of an external file below the expanded Src's folder); else Dst.
std::string EntryDestination(const TkyFile& item, const std::string& relative, const std::string& srcFolder);

// The version rule between the file to install (version text, may be empty; modification
// time as a day count) and an existing file (its version when it has one; its time).
enum class TExistingFile { Absent, Newer, Same, Older };
struct TExistingFacts {
  bool Exists = false;
  bool HasVersion = false;
  PackedVersion Version;
  double Date = 0;
};
TExistingFile CompareExisting(const std::string& newVersion, double newDate, const TExistingFacts& existing);

// A day count as the file system's DOS date-time (date high, time low); 0 before 1980.
uint32_t DaysToDosDateTime(double days);

}  // namespace ky
