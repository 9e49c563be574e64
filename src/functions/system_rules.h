// The rules of the system functions that need no system: window-title patterns and the
// registry test of a .NET Framework version.
#pragma once

#include <functional>
#include <string>

namespace ky::builtins {

// True when `text` matches `pattern`: "*" stands for any run of characters, "?" for exactly
// one, letters compare without regard to case (the system's upper-case table).
bool MatchesPattern(const std::string& pattern, const std::string& text);

// The key of a .NET Framework version's policy: "HKLM\SOFTWARE\Microsoft\.NETFramework\policy\v"
// followed by the first two words of the version and, when it has a third word, the value
// name. False when the version has fewer than two words (words are the non-empty pieces
// between dots).
bool NetPolicyEntry(const std::string& version, std::string& key, std::string& value);

// True when the policy entry of the version is registered: the key exists and, for a version
// with a third word, the value exists under it.
bool NetVersionRegistered(const std::string& version,
                          const std::function<bool(const std::string& key)>& keyExists,
                          const std::function<bool(const std::string& key, const std::string& value)>& valueExists);

}  // namespace ky::builtins
