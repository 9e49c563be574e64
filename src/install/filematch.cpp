/*
 * Decides which file item a cabinet entry belongs to, where the entry goes and how a new file
 * compares with the one on disk. An entry name is split by SplitDataEntry, its rest is checked by
 * IsSafeRelativePath, MatchEntryItem then finds the item and EntryDestination builds the
 * unexpanded target. CompareExisting works on facts the caller has gathered. The functions keep no
 * state between calls, so the caller has to hold the search position.
 */
#include "install/filematch.h"

#include <cmath>

#include "model/condition.h"
#include "model/item_classes.h"
#include "sys/datetime.h"
#include "sys/paths.h"

namespace ky {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool Match(const char* n, const char* m) {
  // Iterative wildcard match with one backtrack point for "*".
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*m == '*') {
      star = m++;
      resume = n;
    } else if (*m == '?' || (*m && Lower(*m) == Lower(*n))) {
      ++m;
      ++n;
    } else if (star) {
      // The text after the last "*" failed, so that star takes one more character and the rest is
      // tried again. For "aab" against "*ab" the first try fails at the second "a"; the next one
      // starts there and succeeds.
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*m == '*') ++m;
  return *m == 0;
}

// Makes "readme" and "readme." compare equal. A path that ends in a backslash has an empty name
// and becomes "folder\.", the form PrepareFile recognizes as a folder entry.
std::string WithFinalDot(const std::string& path) {
  const std::string name = ExtractFileName(path);
  return name.find('.') == std::string::npos ? path + "." : path;
}

std::string FolderPart(const std::string& path) { return ExtractFilePath(path); }

}  // namespace

bool MatchesMask(const std::string& name, const std::string& mask) {
  // "*.*" takes names without a dot too, as the system's own search does.
  if (mask == "*.*") return true;
  return Match(name.c_str(), mask.c_str());
}

bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

bool SplitDataEntry(const std::string& entry, std::string& componentID, std::string& rest) {
  if (entry.size() < 5 || !SameText(entry.substr(0, 5), "data\\")) return false;
  const size_t slash = entry.find('\\', 5);
  if (slash == std::string::npos || slash == 5) return false;
  // "data\main\bin\app.exe" gives "main" and "bin\app.exe". For "data\main\" the rest is empty;
  // the split succeeds and IsSafeRelativePath refuses the empty path.
  componentID = entry.substr(5, slash - 5);
  rest = entry.substr(slash + 1);
  return true;
}

bool IsSafeRelativePath(const std::string& path) {
  if (path.empty()) return false;
  if (path[0] == '\\' || path[0] == '/') return false;
  if (path.find(':') != std::string::npos) return false;
  size_t start = 0;
  // Start may equal the size, so that a trailing separator is seen as an empty last part: in
  // "bin\" the second part starts at 4, the size, and the path is refused.
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part.find_first_not_of(". ") == std::string::npos) return false;
    start = end + 1;
  }
  return true;
}

int MatchEntryItem(TkyComponent& component, const std::string& rest, int searchStart, bool externalMode) {
  const std::string entry = WithFinalDot(rest);
  const std::string entryName = ExtractFileName(entry);
  const std::string entryFolder = FolderPart(entry);
  for (int i = searchStart < 0 ? 0 : searchStart; i < component.Files->Count(); ++i) {
    auto* item = component.Files->ItemAs<TkyFile>(i);
    if (item->Action == TkyInstallAction::remove) continue;
    if (item->Flags.Has(TkyFlag::external) != externalMode) continue;
    const std::string src = WithFinalDot(item->Src);
    const std::string srcName = ExtractFileName(src);
    bool matches;
    if (HasWildcard(srcName)) {
      const std::string srcFolder = FolderPart(src);
      // With the final dots "*.*" takes names without an extension; without them "*" takes
      // every name (as the packer stores them), not only those without an extension.
      matches = (MatchesMask(entryName, srcName) || MatchesMask(ExtractFileName(rest), ExtractFileName(item->Src))) &&
                entryFolder.size() >= srcFolder.size() && SameText(entryFolder.substr(0, srcFolder.size()), srcFolder);
    } else {
      matches = SameText(src, entry);
    }
    // A false condition does not end the scan, so a later item with the same Src can still take
    // the entry.
    if (matches && CheckCondition(*item)) return i;
  }
  return -1;
}

std::string EntryDestination(const TkyFile& item, const std::string& relative, const std::string& srcFolder) {
  if (!HasWildcard(item.Src) && !HasWildcard(item.Dst)) return item.Dst;
  std::string below = relative;
  // With Src "bin\*.*" and Dst "C:\App\*.*", the entry "bin\sub\a.txt" loses "bin\" and goes to
  // "C:\App\sub\a.txt".
  if (below.size() >= srcFolder.size() && SameText(below.substr(0, srcFolder.size()), srcFolder))
    below = below.substr(srcFolder.size());
  return ExtractFilePath(item.Dst) + below;
}

TExistingFile CompareExisting(const std::string& newVersion, double newDate, const TExistingFacts& existing) {
  if (!existing.Exists) return TExistingFile::Absent;
  // Versions decide when both files have one; otherwise the times do.
  if (!newVersion.empty() && existing.HasVersion) {
    const int c = ComparePacked(existing.Version, ParseVersionText(newVersion));
    return c > 0 ? TExistingFile::Newer : c == 0 ? TExistingFile::Same : TExistingFile::Older;
  }
  // Day counts of the same second compare equal (the file system keeps 2-second DOS times in
  // cabinets, finer times on disk).
  const double diff = (existing.Date - newDate) * 86400.0;
  if (std::fabs(diff) < 0.5) return TExistingFile::Same;
  return diff > 0 ? TExistingFile::Newer : TExistingFile::Older;
}

uint32_t DaysToDosDateTime(double days) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(days, y, mo, d, h, mi, s, ms);
  // The year has seven bits counted from 1980, which ends at 2107.
  if (y < 1980 || y > 2107) return 0;
  const uint32_t date = static_cast<uint32_t>(((y - 1980) << 9) | (mo << 5) | d);
  // Seconds are stored in steps of two to fit five bits. 1 January 2000, 12:30:10 gives the date
  // 0x2821 and the time 0x63C5, together 0x282163C5.
  const uint32_t time = static_cast<uint32_t>((h << 11) | (mi << 5) | (s / 2));
  return (date << 16) | time;
}

}  // namespace ky
