// Event scripts: return, break and continue through nested statements and loops, loops
// with pre- and post-conditions, switch comparing exactly, the scripts of one event before
// and after the plug-ins, skipped statements, contexts, errors, scripts run from text and
// the XML form written back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/actions.h"
#include "model_fixture.h"
#include "sys/errors.h"
#include "xml/tag.h"

namespace ky {
namespace {

// Loads scripts as XML into the fixture's database, runs them and looks at three traces: the
// integer answer, the variables the script assigned, and the calls of Mark. Mark proves whether an
// expression was evaluated at all, which the answer alone cannot show. Run reports an expression
// error as a test failure, so tests that expect an error call RunEvents or RunScriptText directly.
class ScriptsTest : public test::ModelFixture {
protected:
  ScriptsTest() {
    // Mark(name) counts its calls and answers 1.
    evaluator.AddFunction("Mark", 1,
                          [this](TztEvaluator&, const TztFunction&, const std::vector<std::string>& args,
                                 TztContext&, std::string& result) {
                            // The first call creates the entry, so a missing key means the
                            // expression was never evaluated. The tests use count() for that,
                            // since operator[] would itself add the key.
                            ++marks[args[0]];
                            // Being 1, the result lets Mark stand in a condition too:
                            // "Mark('checked') and 0" records the check and is still false.
                            result = "1";
                          });
  }

  // The project's events from the statements of each `<event ...>...</event>` element.
  void LoadEvents(const std::string& events) { db->Events->LoadFromString("<events>" + events + "</events>", "events"); }

  // The default phase is the one that events without a whenhandle attribute belong to, so most
  // scripts here need not name one.
  std::int32_t Run(const std::string& eventID, bool toAll = false,
                   TkyEventWhenHandle when = TkyEventWhenHandle::after_plugins) {
    try {
      return RunEvents(db->Events.get(), db.get(), 0, toAll, when, eventID);
    } catch (const EAbort&) {  // shows the expression error in the failure
      ADD_FAILURE() << (reports.empty() ? "abort" : reports.back());
      // The failure is already recorded; the value merely lets the calling test carry on to its
      // next expectation.
      return -1;
    }
  }

  // The fallback "-" tells a variable that was never assigned from one that is empty.
  std::string Var(const std::string& name) { return GetVariable(db.get(), name, "-"); }

  std::map<std::string, int> marks;
};

// Passes with i = 0, 1 and 2 reach Mark. With i = 3 the return gives 3 * 10 + 7 = 37 and leaves
// the if, the loop and the event at once, so neither the loop expression nor the last action runs.
TEST_F(ScriptsTest, ReturnInsideIfInsideLoopEndsTheEvent) {
  // The less-than sign is written as a character reference because XML does not allow it bare in
  // an attribute value.
  LoadEvents(R"x(<event eventid="EV_START">
      <loop initexpression="i := 0" expression="%i% &#x3C; 10" loopexpression="i := %i% + 1">
        <if expression="%i% = 3"><then><return expression="%i% * 10 + 7"/></then></if>
        <action expression="Mark('pass')"/>
      </loop>
      <action expression="Mark('after')"/>
    </event>)x");
  EXPECT_EQ(Run("EV_START"), 37);
  EXPECT_EQ(Var("i"), "3");  // no further loop expression
  EXPECT_EQ(marks["pass"], 3);
  EXPECT_EQ(marks.count("after"), 0u);
}

// With no loop around it, the break passes up through the if and stops the event's script,
// skipping the rest of the branch and the statement after the if. No return was reached, so the
// answer is 0.
TEST_F(ScriptsTest, BreakOutsideALoopEndsTheWholeEvent) {
  LoadEvents(R"x(<event eventid="EV_START">
      <action expression="Mark('before')"/>
      <if expression="1"><then><break/><action expression="Mark('then')"/></then></if>
      <action expression="Mark('after')"/>
    </event>
    <event eventid="EV_START"><action expression="Mark('second')"/></event>)x");
  EXPECT_EQ(Run("EV_START"), 0);
  EXPECT_EQ(marks["before"], 1);
  EXPECT_EQ(marks.count("then") + marks.count("after"), 0u);
  EXPECT_EQ(marks["second"], 1);  // a script that answers 0 lets the next one run
}

struct LoopCase {
  // Becomes the last part of the test name, so it has to be unique in the table and made of
  // letters and digits.
  const char* name;
  // Put into the start tag as it stands, so special characters must already be escaped for XML.
  const char* loop;      // attributes of the loop element
  const char* body;      // its statements
  // Compared as text with what GetVariable gives, hence strings for both numbers.
  const char* passes;    // value of the variable n afterwards
  const char* counter;   // value of the variable i afterwards
};

class LoopCases : public ScriptsTest, public ::testing::WithParamInterface<LoopCase> {};

// Each row runs in a fresh fixture. The script sets n to 0 itself, as otherwise the first "%n% +
// 1" would have no variable to read.
TEST_P(LoopCases, RunAsExpected) {
  const LoopCase& c = GetParam();
  LoadEvents(std::string(R"x(<event eventid="EV_LOOP"><action expression="n := 0"/><loop )x") + c.loop + ">" +
             c.body + R"x(</loop><action expression="Mark('after')"/></event>)x");
  EXPECT_EQ(Run("EV_LOOP"), 0);
  EXPECT_EQ(Var("n"), c.passes);
  EXPECT_EQ(Var("i"), c.counter);
  EXPECT_EQ(marks["after"], 1);  // break and continue stay inside the loop
}

// The body for rows that only count passes: n grows by one each time.
constexpr char kCount[] = R"x(<action expression="n := %n% + 1"/>)x";

// With a post-condition the loop expression runs before the test: starting at 5, one pass gives i
// = 6 and then fails, and starting at 0 the loop stops after four passes with i = 4. A continue
// must still run the loop expression, or i would stay at 2 forever; passes 0, 1, 3 and 4 give n =
// 4. A break skips it, so i stays at 3. In the last row the inner break ends one inner pass for
// each of two outer passes.
INSTANTIATE_TEST_SUITE_P(
    Table, LoopCases,
    ::testing::Values(
        LoopCase{"PreConditionFalseFromTheStart", R"x(initexpression="i := 5" expression="%i% &#x3C; 3")x", kCount, "0",
                 "5"},
        LoopCase{"PostConditionFalseFromTheStartRunsOnce",
                 R"x(looptype="postcond" initexpression="i := 5" expression="%i% &#x3C; 3" loopexpression="i := %i% + 1")x",
                 kCount, "1", "6"},
        LoopCase{"PreConditionCounts",
                 R"x(initexpression="i := 0" expression="%i% &#x3C; 4" loopexpression="i := %i% + 1")x", kCount, "4",
                 "4"},
        LoopCase{"PostConditionCounts",
                 R"x(looptype="postcond" initexpression="i := 0" expression="%i% &#x3C; 4" loopexpression="i := %i% + 1")x",
                 kCount, "4", "4"},
        LoopCase{"ContinueStillRunsTheLoopExpression",
                 R"x(initexpression="i := 0" expression="%i% &#x3C; 5" loopexpression="i := %i% + 1")x",
                 R"x(<if expression="%i% = 2"><then><continue/></then></if><action expression="n := %n% + 1"/>)x", "4",
                 "5"},
        LoopCase{"BreakEndsOnlyTheLoop",
                 R"x(initexpression="i := 0" expression="1" loopexpression="i := %i% + 1")x",
                 R"x(<if expression="%i% = 3"><then><break/></then></if><action expression="n := %n% + 1"/>)x", "3",
                 "3"},
        LoopCase{"BreakEndsOnlyTheInnerLoop",
                 R"x(initexpression="i := 0" expression="%i% &#x3C; 2" loopexpression="i := %i% + 1")x",
                 R"x(<loop expression="1"><action expression="n := %n% + 1"/><break/></loop>)x", "2", "2"}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// Values are compared as text, case included: "1" does not match "01" although the numbers are
// equal, and "X" does not match "x". The first match wins, so the second case for "1" never runs.
// The else branch runs when no case fits.
TEST_F(ScriptsTest, SwitchComparesCasesExactly) {
  LoadEvents(R"x(<event eventid="EV_PLAIN"><switch expression="%v%">
        <case expression="1"><action expression="Mark('one')"/></case>
        <case expression="01"><action expression="Mark('zero-one')"/></case>
        <case expression="1"><action expression="Mark('one again')"/></case>
        <case expression="x" condition="0"><action expression="Mark('x')"/></case>
      </switch></event>
    <event eventid="EV_ELSE"><switch expression="%v%">
        <case expression="a"><return expression="1"/></case>
        <else><return expression="99"/></else>
      </switch></event>)x");
  struct Case {
    const char* value;
    const char* mark;  // the only mark expected, "" for none
  };
  for (const Case& c : std::vector<Case>{{"1", "one"}, {"01", "zero-one"}, {"2", ""}, {"X", ""}, {"x", "x"}}) {
    // The marks are members of the fixture and would add up from one value to the next.
    marks.clear();
    SetVariable(db.get(), "v", c.value);
    EXPECT_EQ(Run("EV_PLAIN"), 0);
    std::string ran;
    // Joins every mark with its count, so an extra case or a second run shows up in the comparison
    // as well as a missing one.
    for (const auto& [name, count] : marks) ran += name + "*" + std::to_string(count);
    EXPECT_EQ(ran, *c.mark ? std::string(c.mark) + "*1" : "") << c.value;  // case conditions are not checked
  }
  SetVariable(db.get(), "v", "A");
  // Capital "A" matches no case and lands in the else branch.
  EXPECT_EQ(Run("EV_ELSE"), 99);
  SetVariable(db.get(), "v", "a");
  EXPECT_EQ(Run("EV_ELSE"), 1);
}

// An event runs if its phase, its ID and its condition all fit; IDs ignore case, so "ev_next" and
// "Ev_Next" both belong to EV_NEXT. Unless the event is sent to all, the first answer other than 0
// ends the run.
TEST_F(ScriptsTest, EventsTakePartByWhenHandleEventIDAndCondition) {
  LoadEvents(R"x(<event eventid="EV_NEXT" whenhandle="before_plugins"><return expression="5"/></event>
    <event eventid="ev_next" whenhandle="before_plugins"><action expression="Mark('second')"/><return expression="6"/></event>
    <event eventid="EV_NEXT"><action expression="Mark('after')"/><return expression="7"/></event>
    <event eventid="EV_NEXT" whenhandle="before_plugins" condition="0"><return expression="8"/></event>
    <event eventid="EV_OTHER" whenhandle="before_plugins"><return expression="9"/></event>)x");
  const auto before = TkyEventWhenHandle::before_plugins;
  EXPECT_EQ(Run("EV_NEXT", false, before), 5);
  EXPECT_EQ(marks.count("second") + marks.count("after"), 0u);  // the first answer ends the run
  // The first script still answers 5, but the later answer 6 replaces it. The script answering 8
  // is kept out by its condition.
  EXPECT_EQ(Run("Ev_Next", true, before), 6);                   // sent to all: every script runs
  EXPECT_EQ(marks["second"], 1);
  EXPECT_EQ(marks.count("after"), 0u);
  EXPECT_EQ(Run("EV_NEXT", false), 7);
  EXPECT_EQ(marks["after"], 1);
  // Without a matching event, or without a list of events at all, the answer is 0 and not an
  // error.
  EXPECT_EQ(Run("EV_NONE", false, before), 0);
  EXPECT_EQ(RunEvents(nullptr, db.get(), 0, false, before, "EV_NEXT"), 0);
}

// The whole text has to be an integer: "12abc" does not give 12, and 2.5 is not rounded. Such
// text, a return without an expression and a script with no return all answer 0. The value of a
// plain action is never the answer.
TEST_F(ScriptsTest, AnswerIsTheReturnedTextAsAnInteger) {
  struct Case {
    const char* script;
    std::int32_t answer;
  };
  for (const Case& c : std::vector<Case>{{R"x(<return expression="'-12'"/>)x", -12},
                                         {R"x(<return expression="'12abc'"/>)x", 0},
                                         {R"x(<return expression="2.5"/>)x", 0},
                                         {R"x(<return/>)x", 0},
                                         {R"x(<action expression="42"/>)x", 0}}) {
    // Loading replaces the events of the previous round. If they stayed, the first script would go
    // on answering -12 and end every later run.
    LoadEvents(std::string(R"x(<event eventid="EV_X">)x") + c.script + "</event>");
    EXPECT_EQ(Run("EV_X"), c.answer) << c.script;
  }
}

// The condition comes before everything else in a statement. A loop that is switched off does not
// even run its initial expression, and a skipped return does not end the script, so the action
// after it still runs.
TEST_F(ScriptsTest, FalseConditionSkipsAStatementWithoutEvaluatingIt) {
  LoadEvents(R"x(<event eventid="EV_X">
      <loop condition="0" initexpression="Mark('init')" expression="Mark('loop')"/>
      <return condition="Mark('checked') and 0" expression="Mark('return')"/>
      <action condition="Mark('checked2')" expression="Mark('run')"/>
    </event>)x");
  EXPECT_EQ(Run("EV_X"), 0);
  EXPECT_EQ(marks.count("init") + marks.count("loop") + marks.count("return"), 0u);
  // The condition itself is evaluated exactly once, even though its result is false.
  EXPECT_EQ(marks["checked"], 1);
  EXPECT_EQ(marks["run"], 1);
}

// The variable exists in both places with different values, so each expression shows which one it
// saw. Conditions of events and statements read "main" whatever context is passed, while the if
// expression reads from the context.
TEST_F(ScriptsTest, ConditionsUseTheMainDatabaseAndExpressionsTheGivenContext) {
  auto* package = db->Packages->AddNew<TkyPackage>();
  AddVariable(*package->Variables, "Where", "package");
  AddVariable(*db->Variables, "Where", "main");
  LoadEvents(R"x(<event eventid="EV_X" condition="'%Where%' = 'main'">
      <if condition="'%Where%' = 'main'" expression="'%Where%' = 'package'">
        <then><return expression="1"/></then><else><return expression="2"/></else>
      </if>
    </event>)x");
  // With the package as context the expression sees "package" and takes the then branch.
  EXPECT_EQ(RunEvents(db->Events.get(), package, 0, false, TkyEventWhenHandle::after_plugins, "EV_X"), 1);
  // With the main database as context the same expression sees "main", so the else branch answers
  // 2.
  EXPECT_EQ(RunEvents(db->Events.get(), db.get(), 0, false, TkyEventWhenHandle::after_plugins, "EV_X"), 2);
}

// The error goes to the reporter once and then travels on as EAbort, which carries no second
// message up through the event. The statement after the faulty one must not run.
TEST_F(ScriptsTest, EvaluationErrorIsShownOnceAndEndsTheScript) {
  LoadEvents(R"x(<event eventid="EV_X"><action expression="1 +"/><action expression="Mark('after')"/></event>)x");
  EXPECT_THROW(RunEvents(db->Events.get(), db.get(), 0, false, TkyEventWhenHandle::after_plugins, "EV_X"), EAbort);
  ASSERT_EQ(reports.size(), 1u);
  // rfind with position 0 tests for a prefix, so the details after the sentence are free to
  // change.
  EXPECT_EQ(reports[0].rfind("Expression evaluation error: Expression expected.", 0), 0u) << reports[0];
  EXPECT_EQ(marks.count("after"), 0u);
}

// Unlike an event, script text hands back the returned text itself, so "done" stays a string. The
// root must be "actions" in either case; below another root nothing runs. EventResult starts at 0,
// which makes the second row 1.
TEST_F(ScriptsTest, ScriptTextRunsWithTheRootActions) {
  struct Case {
    const char* text;
    const char* result;
    int marks;
  };
  for (const Case& c : std::vector<Case>{
           {R"x(<actions><action expression="Mark('a')"/><return expression="'done'"/></actions>)x", "done", 1},
           {R"x(<ACTIONS><return expression="%EventResult% + 1"/></ACTIONS>)x", "1", 0},
           {R"x(<script><action expression="Mark('a')"/><return expression="'done'"/></script>)x", "", 0},
           {R"x(<actions><break/><return expression="1"/></actions>)x", "", 0},
           {"", "", 0},
       }) {
    marks.clear();
    // A leftover value shows that the result is cleared even when the text is empty or the script
    // returns nothing.
    std::string result = "stale";
    RunScriptText(db.get(), 0, c.text, result, 0);
    EXPECT_EQ(result, c.result) << c.text;
    EXPECT_EQ(marks["a"], c.marks) << c.text;
  }
  std::string result;
  // The action is not closed, so the text is not valid XML. The parser's exception reaches the
  // caller instead of an empty result.
  EXPECT_THROW(RunScriptText(db.get(), 0, "<actions><action expression='1'></actions>", result, 0), TXMLParserError);
}

// The order of writing is fixed and does not follow the input: the then branch is read first here
// and written second, and the else of the switch moves in front of its case. Attributes are sorted
// too, so expression comes before looptype.
TEST_F(ScriptsTest, ScriptIsWrittenBackUnderTheSameNames) {
  // Branches in either order, upper-case names: written lower-case, "else" before "then",
  // then the statement's own items.
  db->Events->LoadFromString(R"x(<events><event eventid="EV_X" whenhandle="before_plugins">
      <IF expression="1"><then><return expression="1"/></then><else><break/></else><action/></IF>
      <loop looptype="postcond" expression="0"><continue/></loop>
      <switch expression="1"><case expression="1"/><else><action expression="2"/></else></switch>
    </event></events>)x",
                             "events");
  const std::string expected =
      "<events>\r\n"
      "\t<event eventid=\"EV_X\" whenhandle=\"before_plugins\">\r\n"
      "\t\t<if expression=\"1\">\r\n"
      "\t\t\t<else>\r\n\t\t\t\t<break/>\r\n\t\t\t</else>\r\n"
      "\t\t\t<then>\r\n\t\t\t\t<return expression=\"1\"/>\r\n\t\t\t</then>\r\n"
      "\t\t\t<action/>\r\n"
      "\t\t</if>\r\n"
      "\t\t<loop expression=\"0\" looptype=\"postcond\">\r\n\t\t\t<continue/>\r\n\t\t</loop>\r\n"
      "\t\t<switch expression=\"1\">\r\n"
      "\t\t\t<else>\r\n\t\t\t\t<action expression=\"2\"/>\r\n\t\t\t</else>\r\n"
      "\t\t\t<case expression=\"1\"/>\r\n"
      "\t\t</switch>\r\n"
      "\t</event>\r\n"
      "</events>\r\n";
  const std::string saved = db->Events->SaveToString("events");
  EXPECT_EQ(saved, expected);
  // Loading the normalised text must change nothing more, so one save is enough to reach the final
  // form.
  auto again = TkyEvents::Create();
  again->LoadFromString(saved, "events");
  EXPECT_EQ(again->SaveToString("events"), saved);
}

}  // namespace
}  // namespace ky
