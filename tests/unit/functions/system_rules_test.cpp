// The rules of the system functions that need no system: window-title patterns and the
// registry entry that tells whether a .NET Framework version is registered.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "functions/system_rules.h"

namespace ky::builtins {
namespace {

struct PatternCase {
  const char* pattern;
  const char* text;
  bool matches;
};

// A pattern has to cover the whole text, and case is ignored. A star stands for any run of
// characters, even an empty one, and a question mark for exactly one. For *a*b*c on xxaxxbxxbxc
// the last star has to take in the second b to reach the c. Note*? needs at least one character
// after Note: in Notepad the star takes pa and the question mark d.
TEST(SystemRulesTest, WindowTitlePatterns) {
  const std::vector<PatternCase> cases = {
      {"Setup", "setup", true},
      {"Setup", "Setup ", false},
      {"*", "", true},
      {"*", "anything", true},
      {"", "", true},
      {"", "x", false},
      {"?", "", false},
      {"?", "x", true},
      {"My*App", "my great app", true},
      {"My*App", "My App - 2", false},
      {"*App*", "The App window", true},
      {"A?C", "abc", true},
      {"A?C", "ac", false},
      {"*a*b*c", "xxaxxbxxbxc", true},
      {"*a*b*c", "xxaxxbxxbx", false},
      {"**x", "abx", true},
      {"Note*?", "Notepad", true},
      {"Note*?", "Note", false},
  };
  for (const PatternCase& c : cases)
    EXPECT_EQ(MatchesPattern(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
}

struct VersionCase {
  const char* version;
  bool registered;
  const char* probe;  // what was looked up: "key" or "key|value"; empty when nothing
};

// The first two numbers name the policy key, and a third one names a value below it. Fewer than
// two numbers cause no lookup. For 3.0.1 the key is missing, so the value is not asked for, and in
// 2..0.50727 the empty part is skipped, giving v2.0 and 50727.
TEST(SystemRulesTest, NetFrameworkVersions) {
  const std::string policy = "HKLM\\SOFTWARE\\Microsoft\\.NETFramework\\policy\\";
  const std::set<std::string> keys = {policy + "v1.1", policy + "v2.0"};
  const std::set<std::string> values = {policy + "v1.1|4322", policy + "v2.0|50727"};
  const std::vector<VersionCase> cases = {
      {"2", false, ""},
      {"", false, ""},
      {"2.", false, ""},
      {"1.1", true, "v1.1"},
      {"1.1.4322", true, "v1.1 v1.1|4322"},
      {"1.1.9999", false, "v1.1 v1.1|9999"},
      {"2..0.50727", true, "v2.0 v2.0|50727"},
      {"3.0", false, "v3.0"},
      {"3.0.1", false, "v3.0"},
  };
  for (const VersionCase& c : cases) {
    std::string probes;
    // Cutting off the common prefix keeps the expected probes short. It relies on each looked-up
    // key beginning with policy.
    auto note = [&](const std::string& text) { probes += (probes.empty() ? "" : " ") + text.substr(policy.size()); };
    bool registered = NetVersionRegistered(
        c.version, [&](const std::string& key) { note(key); return keys.count(key) > 0; },
        [&](const std::string& key, const std::string& value) {
          note(key + "|" + value);
          return values.count(key + "|" + value) > 0;
        });
    EXPECT_EQ(registered, c.registered) << c.version;
    // Comparing the probes also fixes the order of the lookups and shows that none is made in
    // excess.
    EXPECT_EQ(probes, c.probe) << c.version;
  }
}

}  // namespace
}  // namespace ky::builtins
