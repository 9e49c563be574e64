/*
 * Checks the verdict CheckCommandLine gives on the setup switches, and how CommandLine splits,
 * unquotes and looks up arguments. AllCombinations works out the expected verdict for each switch
 * case by its own rules, and the parameterised test compares that with the real one. The
 * CommandLine tests use both ways in: Parse for a raw line with its quoting, the constructor for
 * arguments already split.
 */
#include "driver/cmdline.h"

#include <gtest/gtest.h>

namespace ky {
namespace {

CommandLine Args(std::vector<std::string> a) {
  a.insert(a.begin(), "setup.exe");
  return CommandLine(std::move(a));
}

struct CheckCase {
  int installed;
  std::vector<std::string> args;
  bool accepted, showBox;
  int installMode, maintenanceMode;
};

class CheckCommandLineTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckCommandLineTest, Decides) {
  const CheckCase& c = GetParam();
  CommandLineCheck r = CheckCommandLine(c.installed, Args(c.args));
  EXPECT_EQ(r.accepted, c.accepted) << "bits 0x" << std::hex << r.bits;
  EXPECT_EQ(r.showBox, c.showBox);
  // The modes count only for accepted lines: the generator fills them in for refused ones too,
  // such as 2 and 2 for "/r /c".
  if (c.accepted) {
    EXPECT_EQ(r.installMode, c.installMode);
    EXPECT_EQ(r.maintenanceMode, c.maintenanceMode);
  }
}

// Every combination of the four switches in both installed states.
std::vector<CheckCase> AllCombinations() {
  std::vector<CheckCase> cases;
  for (int installed : {0, 2}) {
    for (int mask = 0; mask < 16; ++mask) {
      bool r = mask & 1, c = mask & 2, u = mask & 4, s = mask & 8;
      CheckCase k{installed, {}, false, false, 0, 0};
      if (r) k.args.push_back("/r");
      if (c) k.args.push_back("/c");
      if (u) k.args.push_back("/u");
      if (s) k.args.push_back("/s");
      int actions = r + c + u;
      if (installed == 0) {
        k.accepted = actions == 0;
        k.installMode = 0;
      } else {
        // at most one action; "/s" only alone or with "/r" or "/u"
        k.accepted = actions <= 1 && !(s && c);
        // The order matters for "/s": "/r /s" must stop at the first branch and expect 2 and 2,
        // not the 1 and 0 of "/s" alone.
        if (r) { k.installMode = 2; k.maintenanceMode = 2; }
        else if (c) { k.installMode = 2; k.maintenanceMode = 1; }
        else if (u || s) { k.installMode = 1; k.maintenanceMode = 0; }  // "/s" alone uninstalls
        else { k.installMode = 2; k.maintenanceMode = 0; }
      }
      // A silent line is refused without a box: with 2 installed, "/c /s" expects none, while "/r
      // /c" expects one.
      k.showBox = !k.accepted && !s;
      cases.push_back(k);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllSwitches, CheckCommandLineTest, ::testing::ValuesIn(AllCombinations()));

TEST(CheckCommandLine, SwitchesIgnoreCaseAndDash) {
  EXPECT_TRUE(CheckCommandLine(2, Args({"-R"})).accepted);
  EXPECT_EQ(CheckCommandLine(2, Args({"-U"})).installMode, 1);
  // "/rx" is not "/r", and plain arguments are no switches
  EXPECT_EQ(CheckCommandLine(2, Args({"/rx", "r"})).installMode, 2);
  EXPECT_EQ(CheckCommandLine(2, Args({"/rx", "r"})).maintenanceMode, 0);
}

TEST(CommandLine, ResumeFolderForms) {
  for (const char* text : {"setup.exe /resume:C:\\Temp\\X", "setup.exe -RESUME:C:\\Temp\\X",
                           "setup.exe \"/resume:C:\\Temp\\X\"", "setup.exe /resume:\"C:\\Temp\\X\"",
                           "setup.exe /Resume:C:\\Temp\\X\\"}) {
    auto folder = CommandLine::Parse(text).ResumeFolder();
    ASSERT_TRUE(folder.has_value()) << text;
    EXPECT_EQ(*folder, "C:\\Temp\\X\\") << text;
  }
  EXPECT_FALSE(CommandLine::Parse("setup.exe /resume").ResumeFolder().has_value());
  // Quotes inside an already split argument are removed too, and the first of two "/resume:"
  // arguments wins.
  EXPECT_EQ(*CommandLine(std::vector<std::string>{"s", "/resume:\"C:\\a b\"", "/resume:D:\\"}).ResumeFolder(),
            "C:\\a b\\");
}

TEST(CommandLine, ExeNameIsUnquoted) {
  CommandLine cmd({"Resume.exe", "/exename:\"C:\\My Setup\\setup.exe\""});
  EXPECT_EQ(*cmd.ExeName(), "C:\\My Setup\\setup.exe");
}

TEST(CommandLine, VariablesInOrder) {
  // The text splits at the first "=", so B gets "x=y"; an entry without a name is dropped, and a
  // repeated name is kept twice, in order.
  CommandLine cmd({"setup.exe", "/var:A=1", "/var:EMPTY", "/var:=ignored", "-VAR:B=x=y", "/var:A=2"});
  std::vector<std::pair<std::string, std::string>> expected = {{"A", "1"}, {"EMPTY", ""}, {"B", "x=y"}, {"A", "2"}};
  EXPECT_EQ(cmd.Variables(), expected);
}

TEST(CommandLine, ParseAndParamStr) {
  // Quotes may open in the middle of an argument, so a"b c"d is one argument, and a doubled quote
  // inside quotes yields one literal quote.
  CommandLine cmd = CommandLine::Parse("\"C:\\pkg\\setup.exe\"  /s \"C:\\My Files\" a\"b c\"d \"say \"\"hi\"\"\"");
  std::vector<std::string> expected = {"C:\\pkg\\setup.exe", "/s", "C:\\My Files", "ab cd", "say \"hi\""};
  EXPECT_EQ(cmd.Args(), expected);
  EXPECT_EQ(CommandLine({"setup.exe", "/s", "C:\\My Files"}).ParamStr(), "/s \"C:\\My Files\"");
}

}  // namespace
}  // namespace ky
