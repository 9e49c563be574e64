/*
 * Checks the expression evaluator from its operator and function tables up to the entry functions
 * that report errors. The main fixture joins an evaluator to a fake context holding variables and
 * texts; expressions run through it, and results or error reasons with positions are compared. A
 * small subclass then drives the generic base with operators of its own. The last tests cover the
 * outer layer, where a failure goes to the reporter once and leaves as EAbort, or passes through
 * unchanged when no reporter is set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/evaluate.h"
#include "expr/ky_evaluator.h"
#include "fake_context.h"

namespace ky {
namespace {

using test::FakeContext;

// The reasons are compared character for character, so any rewording in the evaluator has to be
// repeated here.
constexpr const char kArity[] = "Wrong operator arity (for example binary operator is used as unary).";
constexpr const char kUnknownOp[] = "Unknown operator.";
constexpr const char kUnknownFn[] = "Unknown function.";
constexpr const char kExpected[] = "Expression expected.";
constexpr const char kParamCount[] = "Wrong quantity of parameters in function.";
constexpr const char kOpExpected[] = "Operator expected.";
constexpr const char kParams[] = "Function parameters expected.";
constexpr const char kQuote[] =
    "You may not use the quotation mark symbols in an expression that is not enclosed by quotation marks itself.";
constexpr const char kClosing[] = "Closing quotation mark is expected.";

// Registers four small functions beside the built-in operators. The context points to the
// evaluator so that variables needing evaluation can be computed during operand substitution.
class EvaluatorTest : public ::testing::Test {
protected:
  EvaluatorTest() {
    main.evaluator = &evaluator;
    main.Set("X", "yes");
    main.Set("N", "5");
    main.Set("LangID", "en");
    main.texts.push_back({"en", "", "Title", "Setup"});
    // A count of 0 makes a function that is written without parentheses; "Pi()" is an error in the
    // table below.
    evaluator.AddFunction("Pi", 0, [](TztEvaluator&, const TztFunction&, const std::vector<std::string>&,
                                      TztContext&, std::string& r) { r = "3.14"; });
    // The comma separates two names for one function, so "double ('ab')" reaches the same handler
    // as "Twice".
    evaluator.AddFunction("Twice,Double", 1,
                          [](TztEvaluator&, const TztFunction&, const std::vector<std::string>& a, TztContext&,
                             std::string& r) { r = a[0] + a[0]; });
    // A count of -1 accepts any number of parameters. The handler appends to r and so relies on r
    // arriving empty.
    evaluator.AddFunction("Join", -1, [](TztEvaluator&, const TztFunction&, const std::vector<std::string>& a,
                                         TztContext&, std::string& r) {
      for (size_t i = 0; i < a.size(); ++i) r += (i ? "|" : "") + a[i];
    });
    // Records its argument before returning it, which makes the order of calls visible to the
    // tests.
    evaluator.AddFunction("Mark", 1, [this](TztEvaluator&, const TztFunction&, const std::vector<std::string>& a,
                                            TztContext&, std::string& r) {
      calls.push_back(a[0]);
      r = a[0];
    });
  }

  std::string Eval(const std::string& expression, bool substitute = true) {
    TkyEvalContext record;
    record.Database = &main;
    record.SubstituteOperands = substitute;
    // The marker differs from an empty result, so the cases for empty and blank expressions prove
    // that the evaluator really writes "".
    std::string result = "<unset>";
    evaluator.Evaluate(expression, record, result);
    return result;
  }

  FakeContext main;
  TkyEvaluator evaluator;
  std::vector<std::string> calls;
};

// One row of the table: either value is set, or value is null and error with position describe the
// failure.
struct EvalCase {
  const char* expression;
  const char* value;  // the expected result; nullptr when an error is expected
  const char* error;  // the expected error reason
  int position;       // its 1-based position (0: an evaluation error without position)
  bool substitute;
};

// The two builders keep value and error exclusive. Error rows always run with substitution on.
EvalCase Ok(const char* e, const char* v, bool substitute = true) { return {e, v, nullptr, 0, substitute}; }
EvalCase Err(const char* e, const char* reason, int position) { return {e, nullptr, reason, position, true}; }

TEST_F(EvaluatorTest, ExpressionTable) {
  // In "0 or 0 and 1 = 0", "0 and 1" gives 0, then "0 = 0" gives 1, and "0 or 1" gives 1; giving
  // "=" the higher priority would yield 0. Positions for a bad operator lie just past it: "xor" in
  // "1 xor 2" fills 3 to 5, so 6 is reported. An unexpected token is reported at its start, as the
  // second number in "1 2" at 3. Adjacent symbols are read as one operator, which is why "1 +- 2"
  // fails while "1 + -2" gives -1.
  const EvalCase cases[] = {
      // Arithmetic, priorities and left association.
      Ok("1 + 2 * 3", "7"),
      Ok("10 / 4", "2.5"),
      Ok("10 / 4 + 1", "3.5"),
      Ok("2 - 3 - 4", "-5"),
      Ok("2 * 3 - 4 * 5", "-14"),
      Ok("1 + 2 * 3 * 4", "25"),
      Ok("(1 + 2) * 5", "15"),
      Ok("(((1)))", "1"),
      Ok("1.5 * 2", "3"),
      Ok("0.1 + 0.2", "0.3"),
      Ok("1 / 3", "0.333333333333333"),
      Ok("1e3 + 1", "1001"),
      Ok("999999999999999 * 10", "9.99999999999999E15"),
      Ok("'abc' + 1", "1"),
      Ok("-'abc'", "0"),
      Ok("+'1.50'", "1.5"),
      Ok("1 + -2", "-1"),
      Err("1 / 0", "Division by zero.", 0),
      Err("'1e308' * 10", "Floating point overflow.", 0),
      Err("'1e999' + 0", "Floating point overflow.", 0),
      // Comparisons: "=" and "<>" exact, the others numeric.
      Ok("'abc' = 'ABC'", "0"),
      Ok("'abc' <> 'ABC'", "1"),
      Ok("'1.0' = '1'", "0"),
      Ok("'1.0' >= '1'", "1"),
      Ok("'1.0' <= '1'", "1"),
      Ok("'abc' < 1", "1"),
      Ok("10 > 9", "1"),
      Ok("'10' > '9'", "1"),
      // "in": pieces compared without case, not trimmed, empty pieces skipped.
      Ok("'a' in 'x,A,y'", "1"),
      Ok("'b' in 'a, b'", "0"),
      Ok("' b' in 'a, b'", "1"),
      Ok("'b' in 'a,,b,'", "1"),
      Ok("'' in 'a,,b'", "0"),
      Ok("'a' IN 'A'", "1"),
      // Truth values: the first character decides.
      Ok("not 0", "1"),
      Ok("not '10'", "0"),
      Ok("NOT 'x'", "1"),
      Ok("1 and '1abc'", "1"),
      Ok("1 and 0 or 1", "1"),
      Err("not not 1", kExpected, 8),
      Err("1 not 2", kArity, 8),
      Err("- - 1", kExpected, 4),
      Err("1 * * 2", kArity, 8),
      // Two operator slots: "a or b and c = d" is a or ((b and c) = d).
      Ok("0 or 0 and 1 = 0", "1"),
      Ok("1 = 1 and 0", "0"),
      // Quoting.
      Ok("'It''s'", "It's"),
      Ok("\"it's\"", "it's"),
      Ok("'say \"hi\"'", "say \"hi\""),
      Ok("\"a\"\"b\"", "a\"b"),
      Ok("'' & 'x'", "x"),
      Ok("'a b' & 'c'", "a bc"),
      Err("ab'c", kQuote, 3),
      Err("'abc", kClosing, 5),
      Err("'a' 'b'", kOpExpected, 5),
      // Assignment takes the rest of the expression.
      Ok("t := 'a' & 'b'", "ab"),
      Ok("(y := 1) + 2", "3"),
      Ok("Join(z := 'v', 'w')", "v|w"),
      Err("t := 1, 2", kOpExpected, 7),
      Err("t :=", kExpected, 5),
      Err(":= 1", kArity, 5),
      // Operators and operands that are not there.
      Err("1 +- 2", kUnknownOp, 5),
      Err("1 ++ 2", kUnknownOp, 5),
      Err("1 @ 2", kUnknownOp, 4),
      Err("1 xor 2", kUnknownOp, 6),
      Err("1 ; 2", kOpExpected, 3),
      Err("1 2", kOpExpected, 3),
      Err("1, 2", kOpExpected, 2),
      Err("1 +", kExpected, 4),
      Err("1 and", kExpected, 6),
      Err("()", kExpected, 2),
      Err("1 + ()", kExpected, 6),
      // Parentheses: a missing ")" is accepted, a stray one ends the expression.
      Ok("(1 + 2", "3"),
      Ok("1 + 2) * 5", "3"),
      Ok("", ""),
      Ok("   ", ""),
      Ok("\t 1 \r\n", "1"),
      // Functions.
      Ok("Pi", "3.14"),
      Ok("Pi + 1", "4.14"),
      Ok("pi*2", "6.28"),
      Ok("Twice('ab')", "abab"),
      Ok("double ('ab')", "abab"),
      Ok("Twice(1 + 2) & Pi", "333.14"),
      Ok("Join('a', 'b', 'c')", "a|b|c"),
      Ok("Join(Join('a', 'b'), (1 + 2) * 2)", "a|b|6"),
      Ok("Twice('a'", "aa"),
      Err("Twice", kParams, 6),
      Err("Twice 'a'", kParams, 7),
      Err("Pi()", kExpected, 4),
      Err("Twice('a', 'b')", kParamCount, 15),
      Err("Twice()", kExpected, 7),
      Err("abc(1)", kUnknownFn, 4),
      // Operand substitution, quoted or not.
      Ok("%X% = 'yes'", "1"),
      Ok("'%X%' = 'yes'", "1"),
      Ok("%N% * 2", "10"),
      Ok("[Title] & '!'", "Setup!"),
      Ok("%X% = 'yes'", "0", false),
      Ok("'%X%'", "%X%", false),
  };
  for (const EvalCase& c : cases) {
    // Adds the expression to every failure message of this round, since all rows share the same
    // assertion lines.
    SCOPED_TRACE(c.expression);
    if (c.value) {
      // Caught here so that one failing row does not end the loop and hide the rows after it.
      try {
        EXPECT_EQ(Eval(c.expression, c.substitute), c.value);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected error: " << e.what();
      }
    } else {
      try {
        std::string result = Eval(c.expression, c.substitute);
        ADD_FAILURE() << "expected an error, got \"" << result << "\"";
      } catch (const TztEvaluatorError& e) {
        // Only evaluator errors are caught; an exception of another type leaves the loop and fails
        // the test.
        EXPECT_EQ(e.Reason(), c.error);
        EXPECT_EQ(e.Position(), c.position);
      }
    }
  }
}

TEST_F(EvaluatorTest, ErrorMessageNamesExpressionAndPosition) {
  try {
    // The outer blanks are trimmed before positions are counted: "1 +" has three characters, so
    // the missing operand is at 4, not at 6.
    Eval("  1 +  ");
    FAIL() << "no error";
  } catch (const TztEvaluatorError& e) {
    EXPECT_STREQ(e.what(), "Expression expected.\r\n\r\nExpression: 1 +\r\nPosition: 4");
  }
}

TEST_F(EvaluatorTest, AssignmentSetsTheVariable) {
  EXPECT_EQ(Eval("Out := 'a' & 'b'"), "ab");
  // Written as "Out" and read as "out": variable names are matched without case.
  EXPECT_EQ(main.Value("out"), "ab");
  EXPECT_EQ(Eval("(y := 1) + 2"), "3");
  EXPECT_EQ(main.Value("y"), "1");
  // The right side is computed with the old value before the variable is replaced, so X changes
  // from "yes" to "yes!".
  EXPECT_EQ(Eval("X := %X% & '!'"), "yes!");
  EXPECT_EQ(main.Value("X"), "yes!");
}

// The functions may have side effects, so both sides of "or" and "and" are called even when the
// left one already decides the result. Parentheses do not move a call forward either: "c" is
// recorded before "d" and "e".
TEST_F(EvaluatorTest, OperandsAndFunctionsRunLeftToRightWithoutShortCut) {
  EXPECT_EQ(Eval("Mark('1') or Mark('0')"), "1");
  EXPECT_EQ(Eval("Mark('0') and Mark('b')"), "0");
  EXPECT_EQ(Eval("Mark('c') & (Mark('d') & Mark('e'))"), "cde");
  EXPECT_EQ(calls, (std::vector<std::string>{"1", "0", "0", "b", "c", "d", "e"}));
}

TEST_F(EvaluatorTest, DeepNestingIsAnErrorNotACrash) {
  // The parentheses are never closed, which the evaluator accepts, so only the depth matters: 100
  // levels work and 5000 must be refused.
  std::string deep(100, '(');
  deep += "1";
  EXPECT_EQ(Eval(deep), "1");
  std::string tooDeep(5000, '(');
  try {
    Eval(tooDeep + "1");
    FAIL() << "no error";
  } catch (const TztEvaluatorError& e) {
    EXPECT_EQ(e.Reason(), "Expression is nested too deeply.");
  }
  EXPECT_EQ(Eval(deep), "1");  // the nesting count is back to where it was
}

// A variant is a name together with a parameter count. Registration returns -1 if an existing
// variant already covers the request, otherwise the index of the new entry in Functions, which is
// also the ID passed to the plug-in caller.
TEST_F(EvaluatorTest, RegisterFunctionAddsOnlyMissingVariants) {
  const uint32_t owner = 7;
  size_t before = evaluator.Functions.Count();
  EXPECT_EQ(evaluator.RegisterFunction(owner, "Twice", 1), -1);
  EXPECT_EQ(evaluator.RegisterFunction(owner, "Join", 3), -1);  // the any-count variant covers it
  int32_t id = evaluator.RegisterFunction(owner, "Twice", 2);
  // The new entry goes at the end, so its index equals the count taken before; the two refused
  // calls must have added nothing.
  EXPECT_EQ(id, static_cast<int32_t>(before));
  EXPECT_EQ(evaluator.Functions[static_cast<size_t>(id)].Owner, owner);
  // The same count under another letter case is a duplicate.
  EXPECT_EQ(evaluator.RegisterFunction(owner, "twice", 2), -1);

  // A plug-in function goes to the plug-in host with the evaluation's extra value.
  try {
    // The call matches the variant just registered, but that one has no handler and no caller is
    // set yet.
    Eval("Twice(1, 2)");
    FAIL() << "no error without a plug-in host";
  } catch (const TztEvaluatorError&) {
  }
  evaluator.PluginFunctionCaller = [&](const TztFunction& f, const std::vector<std::string>& args,
                                       TkyEvalContext& ctx, std::string& result) {
    result = f.Name + ":" + std::to_string(f.ID) + ":" + args[0] + args[1] + ":" + std::to_string(ctx.Extra);
  };
  TkyEvalContext record;
  record.Database = &main;
  record.Extra = 42;
  std::string result;
  // The expected text is built from the name, the ID, the arguments "1" and "2" joined, and the
  // extra value 42 from the record.
  evaluator.Evaluate("Twice(1, 2)", record, result);
  EXPECT_EQ(result, "Twice:" + std::to_string(id) + ":12:42");
  // The one-parameter variant keeps its own handler and does not go to the plug-in caller: "3"
  // doubled is "33".
  evaluator.Evaluate("Twice(3)", record, result);
  EXPECT_EQ(result, "33");
}

// The generic evaluator with operators of its own.
class Generic : public TztEvaluator {
public:
  // Wraps each operand in angle brackets to show that it was resolved exactly once; false for
  // "bad" stands for an operand that cannot be resolved.
  bool ResolveOperand(std::string& token, TztContext&) override {
    if (token == "bad") return false;
    token = "<" + token + ">";
    return true;
  }
  // Writes the operation out with parentheses, so the result text shows the grouping. For a unary
  // operator left is empty, as in "(+<a>)".
  void ApplyOperator(const TztOperator& op, bool binary, std::string& result, TztContext&,
                     const std::string& right, const std::string& left) override {
    result = "(" + left + op.Name + right + ")";
  }
  void CallFunction(const TztFunction&, const std::vector<std::string>&, std::string& result, TztContext&) override {
    result = "f";
  }
};

TEST(GenericEvaluatorTest, TablesCharacterClassesAndHandlers) {
  Generic ev;
  ev.AddOperator("+", ofUnary | ofBinary, 1);
  // The right operand comes before the left one in the parameter list; swapping them would turn
  // "<b><c>" into "<c><b>". The handler adds no parentheses, unlike ApplyOperator, so its use is
  // visible in the result.
  ev.AddOperator("*", ofBinary, 2, [](TztEvaluator&, const TztOperator&, bool, std::string& result, TztContext&,
                                     const std::string& right, const std::string& left) { result = left + right; });
  ev.AddOperator("plus", ofBinary, 1);
  ev.AddFunction("f", 0);
  TztContext ctx;
  std::string result;
  ev.Evaluate("a + b * c", ctx, result);
  // Operands are resolved when pushed; the "*" handler replaces ApplyOperator.
  EXPECT_EQ(result, "(<a>+<b><c>)");
  // The word operator is found without regard to case, and the output has the registered spelling
  // "plus", not the one typed.
  ev.Evaluate("a PLUS f", ctx, result);
  EXPECT_EQ(result, "(<a>plus<f>)");
  ev.Evaluate("+a", ctx, result);
  EXPECT_EQ(result, "(+<a>)");

  // Folds reason and position into one string, and gives "no error" when the evaluation
  // unexpectedly succeeds.
  auto reason = [&](const char* expression) -> std::string {
    try {
      ev.Evaluate(expression, ctx, result);
    } catch (const TztEvaluatorError& e) {
      return e.Reason() + " @" + std::to_string(e.Position());
    }
    return "no error";
  };
  // "bad" fills positions 5 to 7, and the error is placed just after it.
  EXPECT_EQ(reason("a + bad"), "Cannot parse identifier. @8");
  EXPECT_EQ(reason("1.5"), "Operator expected. @2");  // "." is no operand character here
  EXPECT_EQ(reason("%a%"), "Unknown operator. @2");   // "%" is a symbol operator here
}

// The evaluation entry: an error is shown once and becomes the silent abort.
class EvaluateTextTest : public EvaluatorTest {
protected:
  // Collects what a user would be shown as "caption|message", so both the number of reports and
  // their exact text can be checked.
  EvaluateTextTest() {
    evaluator.ErrorReporter = [this](const std::string& caption, const std::string& message) {
      reports.push_back(caption + "|" + message);
    };
  }
  std::vector<std::string> reports;
};

TEST_F(EvaluateTextTest, ResultsAndBooleans) {
  std::string result;
  EvaluateText(&main, 0, "%N% + 1", result, 0, true);
  EXPECT_EQ(result, "6");
  // Without substitution "%N%" stays plain text, which counts as 0 in arithmetic, so the sum is 1
  // and not 6.
  EvaluateText(&main, 0, "%N% + 1", result, 0, false);  // no substitution
  EXPECT_EQ(result, "1");
  EXPECT_TRUE(EvaluateBool(&main, 0, "'10'", 0, true));
  // Truth depends on the first character and not on the number: "01" is false although its numeric
  // value is 1.
  EXPECT_FALSE(EvaluateBool(&main, 0, "'01'", 0, true));
  EXPECT_FALSE(EvaluateBool(&main, 0, "", 0, true));
  EXPECT_TRUE(reports.empty());
}

TEST_F(EvaluateTextTest, ErrorIsReportedOnceThenSilentAbort) {
  // A failed evaluation must leave the caller's string as it was; the preset value shows that
  // nothing is written to it.
  std::string result = "kept";
  EXPECT_THROW(EvaluateText(&main, 0, "1 +", result, 0, true), EAbort);
  EXPECT_EQ(result, "kept");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "Expression evaluation error|Expression expected.\r\n\r\nExpression: 1 +\r\nPosition: 4");

  // An error inside a nested evaluation (a variable evaluated while an operand is substituted)
  // is reported there; the outer evaluation passes the abort on without a second box.
  reports.clear();
  // The value between the "#" signs is itself evaluated when the variable is read, so its division
  // by zero happens inside the outer evaluation.
  main.variables.push_back({"Broken", "#1 / 0#", false, false, true});
  // The inner evaluation reports and throws EAbort, which the outer one lets through without
  // reporting, so exactly one report remains. Its message has no expression or position, as
  // division by zero carries none.
  EXPECT_THROW(EvaluateBool(&main, 0, "%Broken% = 1", 0, true), EAbort);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "Expression evaluation error|Division by zero.");

  // Errors of functions are reported the same way.
  reports.clear();
  // A plain Exception from a handler keeps its own message; no expression or position is added to
  // it.
  evaluator.AddFunction("Fail", 0, [](TztEvaluator&, const TztFunction&, const std::vector<std::string>&,
                                      TztContext&, std::string&) { throw Exception("'x' is not a valid date"); });
  EXPECT_THROW(EvaluateText(&main, 0, "Fail", result, 0, true), EAbort);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "Expression evaluation error|'x' is not a valid date");
}

TEST_F(EvaluateTextTest, WithoutReporterTheErrorPassesUnchanged) {
  // With an empty reporter nothing is converted to EAbort, so the caller receives the original
  // error type with its details.
  evaluator.ErrorReporter = nullptr;
  std::string result;
  EXPECT_THROW(EvaluateText(&main, 0, "1 +", result, 0, true), TztEvaluatorError);
  try {
    // A null database is refused with an error of its own before the valid expression "1" can give
    // a result.
    EvaluateText(nullptr, 0, "1", result, 0, true);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Package database was not assigned.");
  }
}

// GuardEvaluation runs the given code and turns a failure into one report followed by EAbort. An
// EAbort passes through unreported because it marks an error that has already been shown.
TEST(GuardEvaluationTest, ReportsEverythingButTheAbort) {
  int reported = 0;
  TkyErrorReporter report = [&](const std::string&, const std::string&) { ++reported; };
  EXPECT_NO_THROW(GuardEvaluation(report, [] {}));
  EXPECT_THROW(GuardEvaluation(report, [] { throw EAbort(); }), EAbort);
  EXPECT_EQ(reported, 0);
  EXPECT_THROW(GuardEvaluation(report, [] { throw std::runtime_error("x"); }), EAbort);
  // A thrown value that is not an exception object is reported too, which makes the count 2
  // together with the runtime_error before it.
  EXPECT_THROW(GuardEvaluation(report, [] { throw 5; }), EAbort);
  EXPECT_EQ(reported, 2);
}

}  // namespace
}  // namespace ky
