#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/evaluate.h"
#include "expr/ky_evaluator.h"
#include "expr/substitute.h"
#include "fake_context.h"

namespace ky {
namespace {

using test::FakeContext;

class SubstituteTest : public ::testing::Test {
protected:
  SubstituteTest() {
    main.evaluator = &evaluator;
    evaluator.ErrorReporter = [this](const std::string&, const std::string& message) { reports.push_back(message); };

    main.Set("LangID", "en");
    main.Set("X", "yes");
    main.Set("N", "5");
    main.Set("ProgramFiles", "C:\\Program Files");
    main.Set("P", "%ProgramFiles%\\App");
    main.Set("Self", "%self%");
    main.Set("A", "%B%");
    main.Set("B", "%A%");
    main.variables.push_back({"Lit", "%X%", true, false, false});
    main.variables.push_back({"Calc", "#%N% * 2# %X%", false, false, true});
    main.variables.push_back({"Ids", "#1+2# %X% [Title]", false, true, true});
    main.variables.push_back({"Kept", "#1+2# %X%", false, false, false});

    main.plugins[1] = "wiz";
    main.plugins[2] = "other";
    main.texts = {
        {"en", "", "Title", "Setup"},
        {"en", "", "Setup.Title", "My Setup"},
        {"en", "", "Greeting", "Hello %X%"},
        {"en", "", "Ref", "[Title]"},
        {"en", "", "Strings.5", "Five"},
        {"en", "", "Loop1", "[Loop2]"},
        {"en", "", "Loop2", "[loop1]"},
        {"en", "wiz", "Title", "Wizard"},
        {"de", "", "Title", "Einrichtung"},
    };
  }
  FakeContext main;
  TkyEvaluator evaluator;
  std::vector<std::string> reports;
};

enum Switch : unsigned { kCalc = 1, kExpand = 2, kEmpty = 4 };

struct TextCase {
  const char* text;
  unsigned switches;
  const char* expected;
  int32_t plugin;
};

TEST_F(SubstituteTest, TextTable) {
  const unsigned kDefault = kExpand;
  const TextCase cases[] = {
      {"", kDefault, "", 0},
      {"plain text", kDefault, "plain text", 0},
      {"100%% done", kDefault, "100% done", 0},
      {"a ## b", kDefault, "a # b", 0},
      {"[]", kDefault, "", 0},
      {"x[]y", kDefault, "xy", 0},
      // Variables.
      {"%X%", kDefault, "yes", 0},
      {"<%x%>", kDefault, "<yes>", 0},
      {"%P%", kDefault, "C:\\Program Files\\App", 0},
      {"%Missing%", kDefault, "%Missing%", 0},
      {"%Missing%", kDefault | kEmpty, "", 0},
      {"%a b%", kDefault, "%a b%", 0},
      // Language texts.
      {"[NoSuchKey]", kDefault, "[NoSuchKey]", 0},
      {"[NoSuchKey]", kDefault | kEmpty, "", 0},
      {"[Setup.Title]", kDefault, "My Setup", 0},
      {"[Title]", kDefault, "Setup", 0},
      {"[title]", kDefault, "Setup", 0},
      {"[Title]", kDefault, "Wizard", 1},   // the plug-in's own table first
      {"[Title]", kDefault, "Setup", 2},    // a plug-in without table: the shared one
      {"[Greeting]", kDefault, "Hello yes", 0},
      {"[Ref]", kDefault, "Wizard", 1},     // a text's own references, in the same plug-in context
      {"[a b]", kDefault, "[a b]", 0},
      {"[a\\b]", kDefault, "[a\\b]", 0},
      {"[Title%X%]", kDefault, "[Titleyes]", 0},
      // Escapes.
      {"Line1[\\n]Line2", kDefault, "Line1\r\nLine2", 0},
      {"[\\n\\t]", kDefault, "\r\n\t", 0},
      {"[\\t]x", kDefault, "\tx", 0},
      {"[\\x]", kDefault, "[\\x]", 0},
      {"[\\n\\x]", kDefault, "\r\n\\x]", 0},
      {"C:[\\Temp]", kDefault, "C:[\\Temp]", 0},
      // Expressions.
      {"#1+2#", kDefault, "#1+2#", 0},
      {"#1+2#", kDefault | kCalc, "3", 0},
      {"#%X%#", kDefault, "#yes#", 0},
      {"#%N% * 2# items", kDefault | kCalc, "10 items", 0},
      {"#'%N%' * 2#", kCalc, "0", 0},           // references off: operands are not substituted
      {"#'a' & 'b'##1#", kCalc, "ab1", 0},
      // References switched off: only #...# is processed.
      {"%X% [Title] [\\n] #%X%#", 0, "%X% [Title] [\\n] #%X%#", 0},
      {"%X% #1+2#", kCalc, "%X% 3", 0},
      // Unterminated forms at the end of the text.
      {"%abc", kDefault, "%abc", 0},
      {"50%", kDefault, "50%", 0},
      {"%[Title]", kDefault, "%Setup", 0},      // the rest is still substituted
      {"#abc", kDefault, "#abc", 0},
      {"#[Title]", kDefault | kCalc, "#Setup", 0},
      {"[Title", kDefault, "[Title", 0},
      {"a[\\", kDefault, "a[\\", 0},
      {"a[\\n", kDefault, "a\r\n", 0},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseText(&main, c.plugin, c.text, c.switches & kCalc, c.switches & kExpand, c.switches & kEmpty),
              c.expected);
  }
  EXPECT_TRUE(reports.empty());
}

TEST_F(SubstituteTest, VariableValuesBySubstitutionFlags) {
  EXPECT_EQ(GetVariable(&main, "P", ""), "C:\\Program Files\\App");
  EXPECT_EQ(GetVariable(&main, "Lit", ""), "%X%");                  // dont_parse
  EXPECT_EQ(GetVariable(&main, "Self", ""), "%self%");              // its own reference is not expanded
  EXPECT_EQ(GetVariable(&main, "Calc", ""), "10 yes");              // calc_expression
  EXPECT_EQ(GetVariable(&main, "Ids", ""), "3 %X% [Title]");        // calc_expression, dont_parse_identifiers
  EXPECT_EQ(GetVariable(&main, "Kept", ""), "#1+2# yes");
  EXPECT_EQ(GetVariable(&main, "Missing", "%X%!"), "yes!");         // the default is substituted too
  EXPECT_EQ(GetVariable(&main, "Missing", "%Missing%"), "%Missing%");
  EXPECT_EQ(GetVariable(&main, "", "dflt"), "");
  try {
    GetVariable(nullptr, "X", "");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Package database was not assigned.");
  }
  EXPECT_NO_THROW(SetVariable(nullptr, "", "v"));
  EXPECT_THROW(SetVariable(nullptr, "X", "v"), Exception);
}

TEST_F(SubstituteTest, PackageContextReadsItsOwnVariablesThenTheMainDatabase) {
  FakeContext package(&main);
  package.Set("X", "pkg");
  EXPECT_EQ(ParseTextDefault(&package, 0, "%X% %N% [Title]"), "pkg 5 Setup");
  std::string result;
  EvaluateText(&package, 0, "Y := %X% & %N%", result, 0, true);
  EXPECT_EQ(result, "pkg5");
  EXPECT_EQ(main.Value("Y"), "pkg5");
}

const char kLoopMessageA[] = "***** Infinite reference in the string \"%A%\" *****";
const char kLoopMessageB[] = "***** Infinite reference in the string \"%B%\" *****";

TEST_F(SubstituteTest, MutualReferenceEndsInTheMessage) {
  // ParseText("%A%") is call 1; calls alternate "%A%" / "%B%"; call 101 is cut off.
  EXPECT_EQ(ParseTextDefault(&main, 0, "%A%"), kLoopMessageA);
  EXPECT_EQ(GetVariable(&main, "A", ""), kLoopMessageB);
  EXPECT_EQ(ParseTextDefault(&main, 0, "<%A%|%X%>"), std::string("<") + kLoopMessageA + "|yes>");
  // Language texts that refer to each other end at the same depth; there the read of
  // "LangID" is the call that is cut off, so the innermost reference stays unresolved.
  EXPECT_EQ(ParseTextDefault(&main, 0, "[Loop1]"), "[Loop2]");

  // The nesting count is back to zero: ordinary texts work at full depth again.
  main.Set("C1", "%C2%");
  for (int i = 2; i < 99; ++i) main.Set("C" + std::to_string(i), "%C" + std::to_string(i + 1) + "%");
  main.Set("C99", "end");
  EXPECT_EQ(ParseTextDefault(&main, 0, "%C1%"), "end");
  main.variables.back().value = "%C100%";
  main.Set("C100", "end");
  EXPECT_EQ(ParseTextDefault(&main, 0, "%C1%"), "***** Infinite reference in the string \"end\" *****");
}

TEST_F(SubstituteTest, BranchingLoopEndsQuickly) {
  // Each level refers twice to the next: without a bound this would take 2^100 steps.
  main.Set("E1", "%E2%%E2%");
  main.Set("E2", "%E1%%E1%");
  std::string result = ParseTextDefault(&main, 0, "%E1%");
  EXPECT_NE(result.find("***** Infinite reference in the string "), std::string::npos);
  EXPECT_EQ(ParseTextDefault(&main, 0, "%A%"), kLoopMessageA);  // the next text has the full depth again
}

TEST_F(SubstituteTest, ALoopingTextSubstitutedAgainStaysBounded) {
  // Every reference of F loops back to F: each message repeats F's references, and a result
  // substituted again (as an expression's operands are at every level) must not multiply them.
  main.Set("F", "F%F%F%F%F%F%F%F%");
  std::string text = "%F%%F%%F%%F%";
  for (int pass = 0; pass < 6; ++pass) {
    text = ParseTextDefault(&main, 0, text);
    ASSERT_NE(text.find("***** Infinite reference in the string "), std::string::npos) << pass;
    ASSERT_LT(text.size(), 256u * 1024) << pass;
  }
  // A long text without a loop is never cut.
  main.Set("Long", std::string(300 * 1024, 'x'));
  EXPECT_EQ(ParseTextDefault(&main, 0, "<%Long%%Long%>").size(), 600u * 1024 + 2);
  EXPECT_EQ(ParseTextDefault(&main, 0, "%A%"), kLoopMessageA);  // the next text has the full depth again
}

TEST_F(SubstituteTest, ExpressionErrorInsideTextAbortsAndKeepsTheCount) {
  EXPECT_THROW(ParseText(&main, 0, "a #1 +# b", true, true, false), EAbort);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "Expression expected.\r\n\r\nExpression: 1 +\r\nPosition: 4");
  EXPECT_EQ(ParseTextDefault(&main, 0, "%A%"), kLoopMessageA);
}

TEST_F(SubstituteTest, LanguageStrings) {
  EXPECT_EQ(LanguageString(&main, "Strings", "5", ""), "Five");
  EXPECT_EQ(LanguageString(&main, "Strings", "6", "dflt"), "dflt");
  EXPECT_EQ(LanguageText(&main, 0, "Title", "dflt"), "Setup");
  EXPECT_EQ(LanguageText(&main, 1, "Title", "dflt"), "Wizard");
  EXPECT_EQ(LanguageText(&main, 0, "None", "%X%"), "yes");   // a default is substituted as well
  main.variables[0].value = "de";                            // LangID
  EXPECT_EQ(LanguageString(&main, "Setup", "Title", "none"), "none");
  EXPECT_EQ(ParseTextDefault(&main, 1, "[Title]"), "Einrichtung");
}

}  // namespace
}  // namespace ky
