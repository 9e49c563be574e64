// Delivery of messages through the event scripts and two scripted plug-ins: answers,
// Broadcast, the sender skipped, the params block destroyed in every outcome, contained
// exceptions, and the scopes over the block store.
#include "host_fixture.h"

#include "functions/builtins.h"
#include "plugins/buildblock.h"

namespace ky::test {
namespace {

// One row of the delivery rules: what the two plug-ins and the scripts are told to answer, how the
// message is sent, and what must come out. A sender of 0 is the engine, 1 is scripted_a.
struct SendCase {
  const char* label;
  const char* message;
  const char* rulesA;
  const char* rulesB;
  int32_t before, after;  // answers of the before- and after-scripts (0: none)
  int32_t sender;
  bool broadcast;
  // The value Send itself is expected to return, as opposed to the scripted answers above.
  int32_t answer;
  std::vector<std::string> receivers;  // plug-ins that saw the message, in order
  std::vector<std::string> scripts;    // script runs, in order
  std::vector<std::string> boxes;
};

// Has to stand before the table: objects of one source file are initialized in the order they are
// defined, and the last row builds its box text from this string.
const std::string kTitleA = "Scripted test plug-in scripted_a";

// Without Broadcast the first nonzero answer wins, in the order before-scripts, plug-ins,
// after-scripts, and ends the delivery. With Broadcast the answers of before-scripts and plug-ins
// are ignored: in the fifth row all of them say 5, the after-scripts say nothing, and the result
// is 0. An exception stops even a broadcast and gives 1, so the 9 prepared for the after-scripts
// is never used.
const SendCase kSendCases[] = {
    {"first nonzero answer of a plug-in ends it", "MY_EVENT", "", "<on event=\"MY_EVENT\" answer=\"7\"/>", 0, 9, 0,
     false, 7, {"scripted_a", "scripted_b"}, {"before:MY_EVENT"}, {}},
    {"first plug-in answering stops the rest", "MY_EVENT", "<on event=\"MY_EVENT\" answer=\"3\"/>",
     "<on event=\"MY_EVENT\" answer=\"7\"/>", 0, 9, 0, false, 3, {"scripted_a"}, {"before:MY_EVENT"}, {}},
    {"all plug-ins 0: the after-scripts answer", "MY_EVENT", "", "", 0, 9, 0, false, 9,
     {"scripted_a", "scripted_b"}, {"before:MY_EVENT", "after:MY_EVENT"}, {}},
    {"before-script answering skips the plug-ins", "MY_EVENT", "<on event=\"MY_EVENT\" answer=\"3\"/>", "", 5, 9, 0,
     false, 5, {}, {"before:MY_EVENT"}, {}},
    {"broadcast reaches everybody and answers 0 without after-scripts", "MY_EVENT",
     "<on event=\"MY_EVENT\" answer=\"5\"/>", "<on event=\"MY_EVENT\" answer=\"5\"/>", 5, 0, 0, true, 0,
     {"scripted_a", "scripted_b"}, {"before:MY_EVENT", "after:MY_EVENT"}, {}},
    {"broadcast answers what the after-scripts answer", "MY_EVENT", "<on event=\"MY_EVENT\" answer=\"5\"/>", "", 0, 4,
     0, true, 4, {"scripted_a", "scripted_b"}, {"before:MY_EVENT", "after:MY_EVENT"}, {}},
    {"the sending plug-in is skipped", "MY_EVENT", "<on event=\"MY_EVENT\" answer=\"3\"/>", "", 0, 0, 1, false, 0,
     {"scripted_b"}, {"before:MY_EVENT", "after:MY_EVENT"}, {}},
    {"an exception stops the delivery after one box", "EV_START", "<on event=\"EV_START\"><raise/></on>",
     "<on event=\"CM_GETACTIVEWINDOW\" answer=\"4660\"/>", 0, 9, 0, true, 1, {"scripted_a"}, {"before:EV_START"},
     {"Warning!|" + kTitleA + " plugin raised exception on event EV_START|4660"}},
};

class SendRules : public HostFixture, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendRules, AnswerReceiversAndScripts) {
  const SendCase& c = GetParam();
  AddElementLibrary("main", 0, "scripted_a");
  AddElementLibrary("main", 1, "scripted_b");
  Project(Package("main", Plugin("scripted_a", c.rulesA) + Plugin("scripted_b", c.rulesB)));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  ASSERT_EQ(host().Plugins().Count(), 2u);
  // Zero means the script gives no answer, so no entry is made for it.
  if (c.before) scriptAnswers[std::string("before:") + c.message] = c.before;
  if (c.after) scriptAnswers[std::string("after:") + c.message] = c.after;
  // Loading the plug-ins sends messages too, so the record is emptied to keep only the runs caused
  // by the Send under test.
  scriptCalls.clear();

  int32_t message = host().Names().Register(c.message);
  EXPECT_EQ(host().Send(c.sender, message, 0, 0, c.broadcast, false), c.answer);

  std::vector<std::string> receivers;
  for (const LogLine& l : LinesOf(c.message)) receivers.push_back(l.plugin);
  EXPECT_EQ(receivers, c.receivers);
  std::vector<std::string> scripts;
  // Showing the warning box asks for the active window with CM_GETACTIVEWINDOW, whose answer
  // becomes the last field of the box (4660 in the exception row). That inner message runs scripts
  // as well, and they are left out of the comparison.
  for (const std::string& s : scriptCalls)
    if (s.find("CM_GETACTIVEWINDOW") == std::string::npos) scripts.push_back(s);
  EXPECT_EQ(scripts, c.scripts);
  EXPECT_EQ(boxes, c.boxes);
}

// Test names may hold only letters, digits and underscores, so the labels with their spaces cannot
// be used and the row index names the case.
INSTANTIATE_TEST_SUITE_P(Host, SendRules, ::testing::ValuesIn(kSendCases),
                         [](const ::testing::TestParamInfo<SendCase>& info) { return "case" + std::to_string(info.index); });

// The sender's number decides the package the scripts run in: 2 belongs to a plug-in of the second
// package, while the engine (0) and the unknown number 77 both give the main one.
TEST_F(HostFixture, ScriptsRunInTheSendersPackage) {
  AddElementLibrary("main", 0, "scripted_a");
  AddElementLibrary("second", 0, "scripted_b");
  Project(Package("main", Plugin("scripted_a", "")) + Package("second", Plugin("scripted_b", "")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("second")));
  int32_t message = host().Names().Register("MY_EVENT");
  // Removes the contexts recorded while the plug-ins were loading, so that the list holds only the
  // three sends that follow.
  scriptContexts.clear();
  host().Send(2, message, 0, 0, true, false);
  host().Send(0, message, 0, 0, true, false);
  host().Send(77, message, 0, 0, true, false);
  // There are two entries for each send, one for the before-scripts and one for the after-scripts;
  // nobody answers, so both run every time.
  const std::vector<TXMLObject*> expected = {PackageByID("second"), PackageByID("second"), PackageByID("main"),
                                             PackageByID("main"), PackageByID("main"), PackageByID("main")};
  EXPECT_EQ(scriptContexts, expected);
}

// The outcomes in which the params block must be gone afterwards (or kept without the flag).
struct DestroyCase {
  const char* label;
  bool toPlugin;      // SendToPlugin instead of Send
  int32_t target;     // SendToPlugin: the plug-in number
  // An empty text makes the test use the number below instead, which allows a message number that
  // was never registered under a name.
  const char* message;
  int32_t number;     // when message is empty
  // Passed on as the destroy flag. The params block is expected to exist afterwards exactly when
  // this is false.
  bool destroy;
};

// The rows cover the ways a delivery can end, including those that never reach a plug-in: number
// 42 does not exist, because only plug-in 1 is loaded, and 99999 has no name. The last row repeats
// the first without the flag, to show that the flag and not the delivery removes the block.
const DestroyCase kDestroyCases[] = {
    {"a plug-in answered nonzero", false, 0, "MY_EVENT", 0, true},
    {"nobody answered", false, 0, "OTHER_EVENT", 0, true},
    {"the number is a command", false, 0, "CM_GETVARIABLE", 0, true},
    {"the plug-in raised", false, 0, "EV_START", 0, true},
    {"to a plug-in, a number without name", true, 1, "", 99999, true},
    {"to a plug-in that does not exist", true, 42, "MY_EVENT", 0, true},
    {"to a plug-in that raised", true, 1, "EV_START", 0, true},
    {"without the flag the block stays", false, 0, "MY_EVENT", 0, false},
};

class DestroyParams : public HostFixture, public ::testing::WithParamInterface<DestroyCase> {};

// Whoever sends with the flag gives the params block away and must not use its handle again,
// however the delivery ends. The result block stays with the sender, who has to destroy it.
TEST_P(DestroyParams, InEveryOutcome) {
  const DestroyCase& c = GetParam();
  AddElementLibrary("main", 0, "scripted_a");
  Project(Package("main", Plugin("scripted_a", "<on event=\"MY_EVENT\" answer=\"2\"/><on event=\"EV_START\"><raise/></on>")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  // Looks at the first character: an empty message ends there at once, and the row's plain number
  // is taken.
  int32_t number = *c.message ? host().Names().Register(c.message) : c.number;
  int32_t params = BuildBlock(host().Blocks(), {"InstallPath", 1});
  int32_t result = host().Blocks().CreateBlock();
  if (c.toPlugin)
    host().SendToPlugin(c.target, number, params, result, c.destroy);
  else
    host().Send(0, number, params, result, false, c.destroy);
  EXPECT_EQ(host().Blocks().Exists(params), !c.destroy);
  EXPECT_TRUE(host().Blocks().Exists(result)) << "the sender's result block survives";
  // Needed for the row without the flag, where the block is still there; in the other rows the
  // delivery has already removed it.
  host().Blocks().DestroyBlock(params);
  host().Blocks().DestroyBlock(result);
}

INSTANTIATE_TEST_SUITE_P(Host, DestroyParams, ::testing::ValuesIn(kDestroyCases),
                         [](const ::testing::TestParamInfo<DestroyCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(HostFixture, BlocksOfADeliveryAreGoneAndEventVariablesRestored) {
  AddElementLibrary("main", 0, "scripted_a");
  AddElementLibrary("main", 1, "scripted_b");
  // a leaves its params block to the engine (destroy="0") and sends a nested event to b,
  // which reads the event variables while it handles it.
  Project(Package("main", Plugin("scripted_a",
                                 "<on event=\"MY_EVENT\"><send message=\"CM_GETVARIABLE\" destroy=\"0\">"
                                 "<str value=\"EventParams\"/></send>"
                                 "<send message=\"INNER\" target=\"2\" destroy=\"0\"><str value=\"x\"/></send>"
                                 "<send message=\"CM_GETVARIABLE\"><str value=\"EventParams\"/></send></on>") +
                              Plugin("scripted_b",
                                     "<on event=\"INNER\"><getvar name=\"EventParams\"/><result str=\"{p0}\"/></on>")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  // Taken after loading and before the test makes its own blocks, so anything the plug-ins caused
  // earlier is part of the base. Two blocks are added next, params is destroyed by the send, and
  // one must remain.
  size_t blocks = host().Blocks().BlockCount();
  int32_t params = BuildBlock(host().Blocks(), {"outer"});
  int32_t result = host().Blocks().CreateBlock();
  // Gives the variable a value of its own before the send. The delivery puts its params handle
  // there for the plug-ins to read, and this text must be back once it is over.
  SetVariable(db.get(), "EventParams", "outer value");
  // Sent with Broadcast and with the destroy flag, so both plug-ins log the event and the params
  // block must be gone afterwards.
  host().Send(0, host().Names().Register("MY_EVENT"), params, result, true, true);
  EXPECT_EQ(host().Blocks().BlockCount(), blocks + 1) << "only the sender's result block is left";
  EXPECT_TRUE(host().Blocks().Exists(result));
  EXPECT_EQ(GetVariable(db.get(), "EventParams", ""), "outer value");

  std::vector<LogLine> outer = LinesOf("MY_EVENT");
  ASSERT_EQ(outer.size(), 2u);
  // a saw its own params handle in EventParams before and after the nested send.
  const std::string seen = "CM_GETVARIABLE(s:\"EventParams\")=0[s:\"" + std::to_string(params) + "\"]";
  size_t first = outer[0].sent.find(seen);
  ASSERT_NE(first, std::string::npos) << outer[0].sent;
  // Searching again from one character further on finds the second read, made after the nested
  // send. Had the inner delivery not put the outer handle back, only the first read would match.
  EXPECT_NE(outer[0].sent.find(seen, first + 1), std::string::npos) << outer[0].sent;
  std::vector<LogLine> inner = LinesOf("INNER");
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0].sent.find(seen), std::string::npos)
      << "the nested delivery has its own params handle: " << inner[0].sent;
}

// EV_START makes scripted_b ask for the abort, which sets the flag and sends EV_ABORTINSTALL to
// everyone. The receivers prove two things: a answers 1, which would end a delivery without
// Broadcast before b, and b would be skipped if the message went out in its own name.
TEST_F(HostFixture, AbortSetsTheFlagAndBroadcasts) {
  AddElementLibrary("main", 0, "scripted_a");
  AddElementLibrary("main", 1, "scripted_b");
  Project(Package("main", Plugin("scripted_a", "<on event=\"EV_ABORTINSTALL\" answer=\"1\"/>") +
                              Plugin("scripted_b", "<on event=\"EV_START\"><send message=\"CM_ABORTINSTALL\"/></on>")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  host().SendEvent(EV_START, 0, 0, false, true);
  // The flag is checked in the fixture and through the host, so both views of it have to agree.
  EXPECT_TRUE(abortFlag);
  EXPECT_TRUE(host().AbortFlag());
  std::vector<std::string> got;
  for (const LogLine& l : LinesOf("EV_ABORTINSTALL")) got.push_back(l.plugin);
  EXPECT_EQ(got, (std::vector<std::string>{"scripted_a", "scripted_b"})) << "sent with Broadcast from the engine";
}

// Names not known before get a number on first use, whether the engine sends them by name or a
// plug-in does. The numbers given this way are expected to be 4096 or higher.
TEST_F(HostFixture, NamedSendsRegisterTheirNames) {
  AddElementLibrary("main", 0, "scripted_a");
  AddElementLibrary("main", 1, "scripted_b");
  Project(Package("main", Plugin("scripted_a", "<on event=\"EV_START\"><send message=\"MY_OWN_NOTE\"/></on>") +
                              Plugin("scripted_b", "<on event=\"MY_OWN_NOTE\" answer=\"6\"/>")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  host().SendNamed("CM_SHOWSTATUSTEXT", BuildBlock(host().Blocks(), {"Removing", 750, ""}), 0, true, false);
  host().SendEvent(EV_START, 0, 0, false, true);
  int32_t note = host().Names().NumberOf("MY_OWN_NOTE");
  EXPECT_GE(note, 4096);
  EXPECT_GE(host().Names().NumberOf("CM_SHOWSTATUSTEXT"), 4096);
  std::vector<LogLine> lines = LinesOf("MY_OWN_NOTE");
  // Only scripted_b receives the note, because a plug-in's own send skips the sender.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].plugin, "scripted_b");
  // The log of a plug-in also records what it sent and what came back: here a message without
  // parameters, answered with 6 by scripted_b.
  EXPECT_NE(LinesOf("EV_START")[0].sent.find("MY_OWN_NOTE()=6"), std::string::npos);
  ASSERT_EQ(LinesOf("CM_SHOWSTATUSTEXT").size(), 2u);
  EXPECT_EQ(LinesOf("CM_SHOWSTATUSTEXT")[0].params, "[s:\"Removing\", i:750, s:\"\"]");
}

// The expression function SendMessage sends as the engine: it reaches every plug-in, also
// the one whose expression calls it (a plug-in's own send skips itself).
TEST_F(HostFixture, SendMessageFunctionReachesEveryPlugin) {
  TkyBuiltinServices services;
  services.Host = &host();
  // Makes SendMessage known to the evaluator, which has to happen before EV_START leads scripted_a
  // to use it in an expression.
  RegisterBuiltinFunctions(evaluator, services);
  AddElementLibrary("main", 0, "scripted_a");
  AddElementLibrary("main", 1, "scripted_b");
  Project(Package("main", Plugin("scripted_a", "<on event=\"EV_START\"><send message=\"CM_CALCEXPRESSION\">"
                                               "<str value=\"SendMessage('FROM_SCRIPT', 0, 0, 0, 0)\"/>"
                                               "<int value=\"0\"/></send></on>") +
                              Plugin("scripted_b", "<on event=\"FROM_SCRIPT\" answer=\"6\"/>")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  host().SendEvent(EV_START, 0, 0, false, true);
  std::vector<LogLine> lines = LinesOf("FROM_SCRIPT");
  // scripted_a gets FROM_SCRIPT while it is still handling EV_START. It answers 0, so the delivery
  // goes on to scripted_b.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].plugin, "scripted_a");
  EXPECT_EQ(lines[1].plugin, "scripted_b");
  // The 0 is the answer to the command itself; the value of the expression comes back in the
  // result block as the text "6", which is what scripted_b answered.
  EXPECT_NE(LinesOf("EV_START")[0].sent.find("=0[s:\"6\"]"), std::string::npos) << LinesOf("EV_START")[0].sent;
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace ky::test
