// The rules by which the machine's facts become project variables and launch checks. Portable.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sys/sysinfo.h"

namespace ky {

// "95", "98", "NT4", "2K", "ME", "XP", "2K3" (later kinds count as "2K3").
std::string OsVersionName(OsKind kind);

// The SupportedOS check: a comma-separated list of words, compared whole and without regard
// to case ("NT", "NT4", "2K", "XP", "2K3"; "9X", "95", "98", "ME").
bool SupportedOsMatches(const std::string& list, const SystemInfo& system);

// The MinOSVersion check: "major.minor.build", a missing or non-numeric part standing for the
// running system's own; the system passes when its triple is at least the required one.
bool MinOsVersionSatisfied(const std::string& required, const SystemInfo& system);

// The first word of text split at sep ("6.0.2900" -> "6").
std::string FirstWord(const std::string& text, char sep);

// IEVersion: the first two "."-separated words of the "Version" value joined by "."
// (an empty value gives ".").
std::string IEVersionText(const std::string& version);

// MSOfficeVersion: the largest first "."-word among the subkey names (non-numbers count as
// 0), in decimal; empty when there are no subkeys.
std::string MSOfficeVersionText(const std::vector<std::string>& subkeys);

// The facts of an earlier installation that decide the installed state.
struct InstalledFacts {
  bool keyExists = false;
  bool fromInstalledCopy = false;
  std::string appVersion, displayVersion;
  bool useBuildTimeStamp = false;
  std::string buildTimeStamp, installedBuildTimeStamp;
};

// 2 when the same product version is installed (or the run starts from the installed copy),
// otherwise 0 (a different version counts as not installed).
int InstalledState(const InstalledFacts& facts);

// The language list: "identifier=display name" per table, with the display names replaced by
// the system's language names (keyed by the upper-cased abbreviation) unless told not to.
using LanguageLine = std::pair<std::string, std::string>;
std::vector<LanguageLine> BuildLanguageList(const std::vector<LanguageLine>& tables,
                                            const std::map<std::string, std::string>& systemNames,
                                            bool useWindowsNames);

}  // namespace ky
