/*
 * Checks the rules that turn facts about the machine into launch decisions and display texts,
 * without reading the real system. The System helper builds a SystemInfo from plain version
 * numbers, and the OS tests feed it to the description, supported-system and minimum-version
 * rules. The remaining tests pass literal values straight to the rules for Internet Explorer and
 * Office versions, the installed state and the language list.
 */
#include "driver/envrules.h"

#include <gtest/gtest.h>

namespace ky {
namespace {

SystemInfo System(OsPlatform platform, uint32_t major, uint32_t minor, uint32_t build, bool workstation = true,
                  bool is64 = false, const char* sp = "") {
  SystemInfo s;
  s.platform = platform;
  s.major = major;
  s.minor = minor;
  s.build = build;
  s.servicePack = sp;
  s.is64 = is64;
  // The kind is derived from the version, not passed in, so a wrong KindFromVersion also shows up
  // in the launch checks. DescribeSystem runs last, when the fields are filled in, and supplies
  // the description that the table compares.
  s.kind = KindFromVersion(platform, major, minor, workstation);
  DescribeSystem(s);
  return s;
}

// Versions without a kind of their own fall back to a known one: NT 3.51 counts as NT4, 6.0 as
// Win2000 and 6.1 as WinXP. For 5.2 the workstation flag decides between WinXP and Win2003.
TEST(KindRules, EachSystemVersion) {
  struct {
    OsPlatform platform;
    uint32_t major, minor, build;
    bool workstation, is64;
    const char* sp;
    OsKind kind;
    const char* osVersion;
    // The build is padded to four digits, so 950 reads "0950". The service pack goes in untrimmed
    // between two blanks, which is why an empty one leaves a double blank before the bitness.
    const char* description;
  } cases[] = {
      {OsPlatform::Win9x, 4, 0, 950, true, false, "", OsKind::Win95, "95", "Windows 95 4.0.0950  (32-bit)"},
      {OsPlatform::Win9x, 4, 10, 2222, true, false, " A ", OsKind::Win98, "98", "Windows 98 4.10.2222  A  (32-bit)"},
      {OsPlatform::Win9x, 4, 90, 3000, true, false, "", OsKind::WinMe, "ME", "Windows Me 4.90.3000  (32-bit)"},
      {OsPlatform::NT, 4, 0, 1381, true, false, "Service Pack 6", OsKind::WinNT4, "NT4",
       "Windows NT 4.0.1381 Service Pack 6 (32-bit)"},
      {OsPlatform::NT, 3, 51, 1057, true, false, "", OsKind::WinNT4, "NT4", "Windows NT 3.51.1057  (32-bit)"},
      {OsPlatform::NT, 5, 0, 2195, true, false, "Service Pack 4", OsKind::Win2000, "2K",
       "Windows 2000 5.0.2195 Service Pack 4 (32-bit)"},
      {OsPlatform::NT, 5, 1, 2600, true, false, "Service Pack 3", OsKind::WinXP, "XP",
       "Windows XP 5.01.2600 Service Pack 3 (32-bit)"},
      {OsPlatform::NT, 5, 2, 3790, false, true, "", OsKind::Win2003, "2K3", "Windows 2003 5.02.3790  (64-bit)"},
      {OsPlatform::NT, 5, 2, 3790, true, true, "", OsKind::WinXP, "XP", "Windows XP 5.02.3790  (64-bit)"},
      {OsPlatform::NT, 6, 0, 6002, true, false, "", OsKind::Win2000, "2K", "Windows 2000 6.0.6002  (32-bit)"},
      {OsPlatform::NT, 6, 1, 7601, true, true, "", OsKind::WinXP, "XP", "Windows XP 6.01.7601  (64-bit)"},
      {OsPlatform::Win32s, 3, 10, 0, true, false, "", OsKind::Win32s, "2K3", "Windows 32s 3.10.0000  (32-bit)"},
  };
  for (const auto& c : cases) {
    SystemInfo s = System(c.platform, c.major, c.minor, c.build, c.workstation, c.is64, c.sp);
    EXPECT_EQ(s.kind, c.kind) << c.description;
    EXPECT_EQ(OsVersionName(s.kind), c.osVersion) << c.description;
    EXPECT_EQ(s.description, c.description);
  }
}

TEST(LaunchChecks, SupportedOs) {
  const SystemInfo nt4 = System(OsPlatform::NT, 4, 0, 1381);
  const SystemInfo w2k = System(OsPlatform::NT, 5, 0, 2195);
  const SystemInfo xp = System(OsPlatform::NT, 5, 1, 2600);
  const SystemInfo w98 = System(OsPlatform::Win9x, 4, 10, 1998);
  // List entries match whole and without regard to case, and blanks are not trimmed: "XP, 2K"
  // fails on Windows 2000 where "XP,2k" passes. "NT" and "9x" each cover a whole family.
  struct { const char* list; const SystemInfo& system; bool passes; } cases[] = {
      {"nt4", nt4, true},       {"NT4", w2k, false},   {"NT", w2k, true},    {"nt", nt4, true},
      {"XP, 2K", w2k, false},   {"XP,2k", w2k, true},  {"2K,XP", xp, true},  {"2K3", xp, false},
      {"9x", w98, true},        {"95,ME", w98, false}, {"98", w98, true},    {"NT", w98, false},
      {"XPX", xp, false},
  };
  for (const auto& c : cases) EXPECT_EQ(SupportedOsMatches(c.list, c.system), c.passes) << c.list;
}

TEST(LaunchChecks, MinOsVersion) {
  const SystemInfo w2k = System(OsPlatform::NT, 5, 0, 2195);
  const SystemInfo w98 = System(OsPlatform::Win9x, 4, 10, 1998);
  // Parts compare as numbers from left to right, so "4.9" is met by 4.10, and "4.99.0" by 5.0
  // because the major part already decides. An empty requirement passes.
  struct { const char* required; const SystemInfo& system; bool passes; } cases[] = {
      {"5", w2k, true},          {"5.1", w2k, false},      {"5.0.2195", w2k, true}, {"5.0.2196", w2k, false},
      {"4.10.1998", w98, true},  {"4.10.1999", w98, false}, {"4.9", w98, true},    {"x.11", w98, false},
      {"6", w2k, false},         {"5.x.9999", w2k, false},  {"", w2k, true},       {"4.99.0", w2k, true},
  };
  for (const auto& c : cases) EXPECT_EQ(MinOsVersionSatisfied(c.required, c.system), c.passes) << c.required;
}

TEST(Environment, VersionTexts) {
  EXPECT_EQ(IEVersionText(""), ".");
  EXPECT_EQ(IEVersionText("6.0.2900.2180"), "6.0");
  EXPECT_EQ(IEVersionText("7"), "7.");
  // The highest version wins by number, not by text, which would put "9.0" above "11.0". Entries
  // without a number give "0", but an empty list gives an empty text.
  EXPECT_EQ(MSOfficeVersionText({"8.0", "9.0", "11.0", "Common"}), "11");
  EXPECT_EQ(MSOfficeVersionText({"Common"}), "0");
  EXPECT_EQ(MSOfficeVersionText({}), "");
  EXPECT_EQ(FirstWord("C:\\BDE;D:\\x", ';'), "C:\\BDE");
}

TEST(Environment, InstalledState) {
  InstalledFacts same{true, false, "1.0", "1.0", false, "", ""};
  EXPECT_EQ(InstalledState(same), 2);
  InstalledFacts other = same;
  other.displayVersion = "0.9";
  EXPECT_EQ(InstalledState(other), 0);
  InstalledFacts stamped = same;
  // The build stamps count only once this flag is set; then differing stamps give 0 even though
  // the display versions are equal.
  stamped.useBuildTimeStamp = true;
  stamped.buildTimeStamp = "100";
  stamped.installedBuildTimeStamp = "101";
  EXPECT_EQ(InstalledState(stamped), 0);
  stamped.installedBuildTimeStamp = "100";
  EXPECT_EQ(InstalledState(stamped), 2);
  InstalledFacts copy = other;
  // Running from the installed copy outweighs the version mismatch taken over from "other", but
  // the default facts below still give 0 with the same flag.
  copy.fromInstalledCopy = true;
  EXPECT_EQ(InstalledState(copy), 2);
  InstalledFacts missing;
  missing.fromInstalledCopy = true;
  EXPECT_EQ(InstalledState(missing), 0);
}

TEST(Environment, LanguageList) {
  std::vector<LanguageLine> tables = {{"ENU", "English"}, {"deu", "Deutsch (project)"}, {"XXX", "Custom"}};
  std::map<std::string, std::string> system = {{"ENU", "English (United States)"}, {"DEU", "German (Germany)"}};
  std::vector<LanguageLine> expected = {{"ENU", "English (United States)"}, {"DEU", "German (Germany)"}, {"XXX", "Custom"}};
  // With true, the system's name and spelling of the code replace the table's, matched without
  // regard to case: "deu" becomes "DEU". "XXX", unknown to the system, keeps its own name, and the
  // table's order stays.
  EXPECT_EQ(BuildLanguageList(tables, system, true), expected);
  EXPECT_EQ(BuildLanguageList(tables, system, false), tables);
}

}  // namespace
}  // namespace ky
