/*
 * Matches window titles against wildcard patterns and tests whether a .NET Framework version is
 * registered. NetPolicyEntry splits the version into a registry key and value name, which
 * NetVersionRegistered checks through the caller's two callbacks, the key first.
 */
#include "functions/system_rules.h"

#include <vector>

#include "sys/textcase.h"

namespace ky::builtins {

bool MatchesPattern(const std::string& patternText, const std::string& textIn) {
  const std::string pattern = SystemUpperCase(patternText);
  const std::string text = SystemUpperCase(textIn);
  size_t p = 0, t = 0;
  size_t star = std::string::npos, resume = 0;  // the last "*" and where its run ends so far
  while (t < text.size()) {
    // A "*" in the pattern is kept out of this branch even when the text holds a "*" there, or it
    // would match just that character.
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && pattern[p] == text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string::npos) {
      // On a mismatch the last "*" takes one more character and matching restarts behind it: "*ab"
      // on "aab" fails at the second "a", then succeeds from there.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool NetPolicyEntry(const std::string& version, std::string& key, std::string& value) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start <= version.size()) {
    size_t dot = version.find('.', start);
    if (dot == std::string::npos) dot = version.size();
    if (dot > start) words.push_back(version.substr(start, dot - start));
    start = dot + 1;
  }
  if (words.size() < 2) return false;
  key = "HKLM\\SOFTWARE\\Microsoft\\.NETFramework\\policy\\v" + words[0] + "." + words[1];
  // "4.0.30319" gives a key ending in "v4.0" and the value "30319"; further words are ignored.
  value = words.size() > 2 ? words[2] : std::string();
  return true;
}

bool NetVersionRegistered(const std::string& version,
                          const std::function<bool(const std::string& key)>& keyExists,
                          const std::function<bool(const std::string& key, const std::string& value)>& valueExists) {
  std::string key, value;
  if (!NetPolicyEntry(version, key, value) || !keyExists(key)) return false;
  return value.empty() || valueExists(key, value);
}

}  // namespace ky::builtins
