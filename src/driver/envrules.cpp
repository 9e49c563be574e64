/*
 * Turns facts gathered elsewhere into names, version texts and yes-or-no answers, by comparing
 * text and numbers without asking the system anything. Lists and dotted versions are cut by Split,
 * and parts meant as numbers go through ParseNumber. Where that refuses a part, the caller's own
 * default stands: the running system's value for a required version, 0 for an Office key.
 */
#include "driver/envrules.h"

#include <cstdlib>

#include "sys/paths.h"

namespace ky {

std::string OsVersionName(OsKind kind) {
  switch (kind) {
    case OsKind::Win95: return "95";
    case OsKind::Win98: return "98";
    case OsKind::WinNT4: return "NT4";
    case OsKind::Win2000: return "2K";
    case OsKind::WinMe: return "ME";
    case OsKind::WinXP: return "XP";
    default: return "2K3";
  }
}

// A text with n separators gives n + 1 parts, empty ones included, so parts[0] exists even for an
// empty text.
static std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t pos = text.find(sep, start);
    parts.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
    if (pos == std::string::npos) return parts;
    start = pos + 1;
  }
}

bool SupportedOsMatches(const std::string& list, const SystemInfo& system) {
  std::vector<std::string> words;
  for (const auto& w : Split(list, ',')) words.push_back(UpperCase(w));
  auto has = [&](const char* word) {
    for (const auto& w : words)
      if (w == word) return true;
    return false;
  };
  if (system.platform == OsPlatform::NT) {
    if (has("NT")) return true;
    switch (system.kind) {
      case OsKind::WinNT4: return system.major == 4 && has("NT4");
      case OsKind::Win2000: return has("2K");
      case OsKind::WinXP: return has("XP");
      case OsKind::Win2003: return has("2K3");
      default: return false;
    }
  }
  if (has("9X")) return true;
  switch (system.kind) {
    case OsKind::Win95: return has("95");
    case OsKind::Win98: return has("98");
    case OsKind::WinMe: return has("ME");
    default: return false;
  }
}

// A decimal number made of digits only; false for anything else.
static bool ParseNumber(const std::string& text, unsigned long& value) {
  // At most nine digits keep the value within 32 bits; on false `value` is left untouched.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::strtoul(text.c_str(), nullptr, 10);
  return true;
}

bool MinOsVersionSatisfied(const std::string& required, const SystemInfo& system) {
  const unsigned long own[3] = {system.major, system.minor, system.build};
  // Starting from the system's own triple makes missing parts compare equal: on 5.1.2600, "5.1"
  // becomes 5.1.2600 and passes, while "5.2" fails at the minor number.
  unsigned long need[3] = {own[0], own[1], own[2]};
  std::vector<std::string> parts = Split(required, '.');
  for (size_t i = 0; i < 3 && i < parts.size(); ++i) {
    unsigned long v = 0;
    if (ParseNumber(parts[i], v)) need[i] = v;
  }
  for (int i = 0; i < 3; ++i) {
    if (own[i] != need[i]) return own[i] > need[i];
  }
  return true;
}

std::string FirstWord(const std::string& text, char sep) { return text.substr(0, text.find(sep)); }

std::string IEVersionText(const std::string& version) {
  std::vector<std::string> parts = Split(version, '.');
  return parts[0] + "." + (parts.size() > 1 ? parts[1] : std::string());
}

std::string MSOfficeVersionText(const std::vector<std::string>& subkeys) {
  if (subkeys.empty()) return std::string();
  unsigned long best = 0;
  for (const auto& key : subkeys) {
    unsigned long v = 0;
    // Compared as numbers, so "11.0" beats "9.0"; when no name is numeric the result is "0".
    if (ParseNumber(FirstWord(key, '.'), v) && v > best) best = v;
  }
  return std::to_string(best);
}

int InstalledState(const InstalledFacts& f) {
  // A missing key outweighs the other facts, even fromInstalledCopy.
  if (!f.keyExists) return 0;
  if (f.fromInstalledCopy) return 2;
  // The build time stamps are compared only when useBuildTimeStamp is set.
  if (f.appVersion == f.displayVersion && (!f.useBuildTimeStamp || f.buildTimeStamp == f.installedBuildTimeStamp))
    return 2;
  return 0;
}

std::vector<LanguageLine> BuildLanguageList(const std::vector<LanguageLine>& tables,
                                            const std::map<std::string, std::string>& systemNames,
                                            bool useWindowsNames) {
  std::vector<LanguageLine> list = tables;
  if (!useWindowsNames) return list;
  for (const auto& [abbreviation, name] : systemNames) {
    for (auto& line : list) {
      // Only the first matching line changes, and it takes the map's key as its identifier too.
      // Lines without a match keep the table's name, and the order stays that of the tables.
      if (SameText(line.first, abbreviation)) {
        line = LanguageLine(abbreviation, name);
        break;
      }
    }
  }
  return list;
}

}  // namespace ky
