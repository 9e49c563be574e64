// The scripted test plug-in's configuration reader, rule matching and value expansion.
#include <gtest/gtest.h>

#include <map>

#include "minixml.h"
#include "rules.h"

namespace ky::scripted {
namespace {

// Reads one document in the engine's style and one written by hand, then takes a value through
// WriteXml and back. Attribute lookups differ in case from the source on purpose: "P0" must find
// p0, and "x" must find X.
TEST(ScriptedXml, ReadsWhatTheEngineWritesAndWhatPeopleWrite) {
  // The engine's form: CR LF and TABs, values encoded as &#xHH;, raw < and > in values.
  std::string engine =
      "<customconfig>\r\n\t<log file=\"C:\\a&#x26;b\\x.log\"/>\r\n"
      "\t<on event=\"EV_START\" p0='a\"b'>\r\n\t\t<calc expression=\"1 < 2 > 0\"/>\r\n\t</on>\r\n"
      "\t<note v=\"&#x26;amp;\"/>\r\n</customconfig>\r\n";
  XmlNode root = ParseXml(engine);
  EXPECT_EQ(root.name, "customconfig");
  ASSERT_EQ(root.children.size(), 3u);
  // The reference &#x26; becomes a single &, while the backslashes of the path stay as they are,
  // because the format gives them no meaning.
  EXPECT_EQ(root.children[0].AttributeOr("file", ""), "C:\\a&b\\x.log");
  EXPECT_EQ(root.children[1].AttributeOr("P0", ""), "a\"b");
  EXPECT_EQ(root.children[1].children[0].AttributeOr("expression", ""), "1 < 2 > 0");
  // Decoding must be one pass: &#x26;amp; turns into &amp; and stops there. A second pass would
  // shorten it to a bare & and change what the engine wrote.
  EXPECT_EQ(root.children[2].AttributeOr("v", ""), "&amp;") << "a decoded & is not decoded again";

  // The declaration and the comment before the root are skipped. The start tag A is closed by a,
  // so tag names are matched without regard to case, and root.name comes out in lower case. The
  // text after the child still belongs to the parent.
  XmlNode hand = ParseXml("<?xml version=\"1.0\"?><!-- c --><A X=\"&lt;&#65;&#x42;\"><b/>text</a>");
  EXPECT_EQ(hand.name, "a");
  EXPECT_EQ(hand.AttributeOr("x", ""), "<AB");
  EXPECT_EQ(hand.text, "text");
  ASSERT_EQ(hand.children.size(), 1u);

  // Written back, the engine's reader gets the same values.
  XmlNode script = ParseXml("<actions><return expression='\"a&amp;b\" + 1'/></actions>");
  // The writer delimits values with double quotes whatever the source used, so a quote inside a
  // value has to become &#x22; or it would end the value early.
  std::string text = WriteXml(script);
  EXPECT_EQ(text, "<actions><return expression=\"&#x22;a&#x26;b&#x22; + 1\"/></actions>");
  EXPECT_EQ(ParseXml(text).children[0].AttributeOr("expression", ""), "\"a&b\" + 1");
}

TEST(ScriptedXml, MalformedTextIsReported) {
  // Each input breaks something different: no root, no end tag, the wrong end tag, a value without
  // quotes, a value that does not end, a comment that does not end.
  for (const char* bad : {"", "<a>", "<a></b>", "<a x=1/>", "<a x=\"1/>", "<a><!-- x</a>"})
    EXPECT_THROW(ParseXml(bad), XmlError) << bad;
}

TEST(ScriptedConfig, ReadsTheLogAndTheRules) {
  // Three rules in document order: one with nothing but an event, one with the full set of
  // attributes and actions, and one without an event.
  Config c = ParseConfig(
      "<customconfig><log file='x.log'/>"
      "<on event='EV_LOAD'/>"
      "<on event='EV_SHOWDIALOGS' p0='0' p12='x' times='2' answer='0x10' number='5'>"
      "<setvar name='A' value='1'/><send message='CM_GETVARIABLE'><str value='A'/><int value='1'/></send>"
      "<script><actions/></script><result int='3'/><raise/></on>"
      "<on answer='-1'/></customconfig>");
  EXPECT_EQ(c.logFile, "x.log");
  ASSERT_EQ(c.rules.size(), 3u);
  EXPECT_EQ(c.rules[0].event, "EV_LOAD");
  // A rule without a times attribute gets -1, which stands for no limit, not for zero firings.
  EXPECT_EQ(c.rules[0].times, -1);
  const Rule& r = c.rules[1];
  EXPECT_EQ(r.number, 5);
  EXPECT_EQ(r.times, 2);
  EXPECT_EQ(r.answer, 16);
  ASSERT_EQ(r.paramEquals.size(), 2u);
  // The index is the whole number after the p, so p12 gives 12 and not 1. The pairs keep the order
  // of the attributes, with p0 first.
  EXPECT_EQ(r.paramEquals[1].first, 12);
  // Setvar, send, script, result and raise make five. The str and int elements inside send are its
  // parameters and are not counted as actions.
  EXPECT_EQ(r.actions.size(), 5u);
  // A missing event attribute is read as "*", the same text a rule can give itself to match any
  // event.
  EXPECT_EQ(c.rules[2].event, "*");
  EXPECT_EQ(c.rules[2].answer, -1);
}

struct BadConfig {
  const char* xml;
  const char* message;  // part of the error text
};

class ScriptedBadConfig : public ::testing::TestWithParam<BadConfig> {};

// Catches std::exception, so rows refused by the XML reader and rows refused by the rule reader
// can share one table. Only a part of the message is compared, which leaves its wording free to
// grow around that part.
TEST_P(ScriptedBadConfig, NamesTheProblem) {
  try {
    ParseConfig(GetParam().xml);
    FAIL() << "accepted";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptedBadConfig,
    ::testing::Values(BadConfig{"<c><on><dance/></on></c>", "unknown action <dance>"},
                      BadConfig{"<c><on><setvar name='x'/></on></c>", "\"value\" missing"},
                      BadConfig{"<c><on answer='many'/></c>", "not a number: \"many\""},
                      BadConfig{"<c><on color='red'/></c>", "unknown attribute \"color\""},
                      BadConfig{"<c><rule/></c>", "unknown element <rule>"},
                      BadConfig{"<c><on><send message='X'><float value='1'/></send></on></c>", "<float>"},
                      BadConfig{"<c><on><result str='a' int='1'/></on></c>", "exactly one"},
                      BadConfig{"<c><on><script/></on></c>", "<actions>"},
                      BadConfig{"<c><on>", "missing"}));

// The order of the rules decides: FindRule returns the first one that matches and has firings
// left. It also counts the firing itself, so the steps below share one Config and depend on their
// order.
TEST(ScriptedRules, FirstMatchingRuleThatMayStillFire) {
  Config c = ParseConfig(
      "<c><on event='ev_showdialogs' p0='1' answer='1'/>"
      "<on event='EV_SHOWDIALOGS' times='1' answer='2'/>"
      "<on number='4096' answer='3'/>"
      "<on event='*' answer='4'/></c>");
  std::map<int32_t, std::string> params;
  // Captures the map by reference, so a value changed between steps is seen at the next call. The
  // count test keeps operator[] from adding entries for indexes that were merely asked about.
  auto param = [&](int32_t i) { return params.count(i) ? params[i] : std::string(); };
  struct Step {
    int32_t number;
    const char* name;
    const char* p0;
    int32_t answer;  // of the rule found
  };
  // The second step uses up the rule with times='1', so the same input in the third step falls
  // through to "*". Number 4096 with an empty name is caught by the number rule; 4097 is not and
  // reaches "*".
  const Step steps[] = {
      {5, "EV_SHOWDIALOGS", "1", 1},  // parameter matches the first rule
      {5, "EV_SHOWDIALOGS", "0", 2},  // falls to the second, which then is used up
      {5, "EV_SHOWDIALOGS", "0", 4},
      {5, "EV_SHOWDIALOGS", "1", 1},
      {4096, "", "", 3},
      {4097, "MY_MESSAGE", "", 4},
  };
  for (const Step& s : steps) {
    params[0] = s.p0;
    // The result points to a rule and may be null, hence the ASSERT before the answer is read.
    Rule* r = FindRule(c, s.number, s.name, param);
    ASSERT_NE(r, nullptr) << s.name;
    EXPECT_EQ(r->answer, s.answer) << s.name << " " << s.p0;
  }
  Config none = ParseConfig("<c><on event='EV_LOAD'/></c>");
  EXPECT_EQ(FindRule(none, 3, "EV_START", param), nullptr);
}

TEST(ScriptedRules, Expand) {
  Substitutions s;
  s.param = [](int32_t i) { return i == 0 ? std::string("zero") : i == 11 ? std::string("eleven") : std::string(); };
  s.pluginID = 2;
  s.pluginName = "scripted_b";
  s.lastAnswer = -1;
  s.lastResults = {"r0", "r1"};
  // Known names without a value, such as {p5} or {last7} with two results, expand to nothing,
  // while unknown names stay as written. {last} is the first result, like an index of 0. A doubled
  // brace gives one literal brace, so {{p0} becomes {p0}.
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"{p0}/{p11}/{p5}", "zero/eleven/"},
      {"{id}:{name}", "2:scripted_b"},
      {"{answer} {last} {last1} {last7}", "-1 r0 r1 "},
      {"{{p0}", "{p0}"},
      {"{unknown} {p} {px} {", "{unknown} {p} {px} {"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Expand(in, s), out) << in;
}

TEST(ScriptedRules, NumbersAndLogValues) {
  EXPECT_EQ(ParseNumber("42"), 42);
  EXPECT_EQ(ParseNumber("-7"), -7);
  EXPECT_EQ(ParseNumber("0x00040001"), 0x00040001);
  // Hexadecimal covers all 32 bits and is taken as a bit pattern, so the largest value wraps to -1
  // instead of being refused.
  EXPECT_EQ(ParseNumber("0xFFFFFFFF"), -1);
  EXPECT_THROW(ParseNumber(""), std::invalid_argument);
  EXPECT_THROW(ParseNumber("12abc"), std::invalid_argument);
  // The first argument picks the form: 0 gives quoted text, 1 an integer, 2 a boolean. Quotes,
  // backslashes and control characters are escaped, which keeps a logged value on one line.
  EXPECT_EQ(LogValue(0, "C:\\a \"b\"\n\x01"), "s:\"C:\\\\a \\\"b\\\"\\n\\x01\"");
  EXPECT_EQ(LogValue(1, "42"), "i:42");
  EXPECT_EQ(LogValue(2, "1"), "b:1");
}

TEST(ScriptedRules, LoadInfoOverridesOnlyWhatItNames) {
  LoadInfo d{"scripted_a", "Title A", 0x00040000};
  // Keys that are absent keep the value from d: name is not in this text, so scripted_a stays. The
  // comment line is skipped, and the CR must not end up in the title.
  LoadInfo a = ParseLoadInfo("engine=0x00040001\r\nTitle=Other\r\n# comment\r\n", d);
  EXPECT_EQ(a.name, "scripted_a");
  EXPECT_EQ(a.title, "Other");
  EXPECT_EQ(a.requiredEngineVersion, 0x00040001);
  // The last line counts even without a line end.
  LoadInfo b = ParseLoadInfo("name=Renamed", d);
  EXPECT_EQ(b.name, "Renamed");
  EXPECT_EQ(b.requiredEngineVersion, 0x00040000);
}

}  // namespace
}  // namespace ky::scripted
