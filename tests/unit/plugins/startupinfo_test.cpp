/*
 * Calls the function pointers of TStartupInfo as a plug-in would and checks what arrives at the
 * engine's side. A recording host stands in for the engine: it logs sends, gives fixed answers,
 * and owns a block store and a name store. The entry points find their host through one
 * process-wide setting, so each test attaches a host first and detaches it before that host is
 * destroyed. Further tests cover exceptions thrown by the host, calls with no host attached, and a
 * switch between two hosts.
 */
#include "plugins/startupinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "plugins/messagestore.h"
#include "plugins/msgparams.h"

namespace ky {
namespace {

// One send as the host saw it. The field who holds the sender for Send and the target for
// SendToPlugin; toPlugin tells the two apart.
struct Call {
  bool toPlugin;
  int32_t who, message, params, result;
  bool broadcast, destroy;
};

class RecordingHost : public IEngineHost {
public:
  int32_t Send(int32_t sender, int32_t message, int32_t params, int32_t result, bool broadcast,
               bool destroy) override {
    // Recorded before the throw, so a failing send still leaves its trace in calls.
    calls.push_back({false, sender, message, params, result, broadcast, destroy});
    if (throwOnSend) throw std::runtime_error("boom");
    return answer;
  }
  int32_t SendToPlugin(int32_t target, int32_t message, int32_t params, int32_t result,
                       bool destroy) override {
    calls.push_back({true, target, message, params, result, false, destroy});
    // One more than Send returns, so the result alone shows which route a call took: 7 for Send, 8
    // for SendToPlugin.
    return answer + 1;
  }
  void EntryPointFailed(std::exception_ptr error) override { failures.push_back(error); }
  TkyMessageParamsBlocks& Blocks() override { return blocks; }
  TMessageStore& Names() override { return names; }

  TkyMessageParamsBlocks blocks;
  TMessageStore names;
  std::vector<Call> calls;
  // Holding the exception_ptr keeps the exception alive after the entry point has returned, so a
  // test can rethrow it and check its type.
  std::vector<std::exception_ptr> failures;
  int32_t answer = 7;
  bool throwOnSend = false;
};

class EntryPoints : public ::testing::Test {
protected:
  void SetUp() override { InitStartupInfo(&host); }
  // The host is a member and dies with the fixture; without this the process-wide setting would be
  // left pointing at it.
  void TearDown() override { SetEngineHost(nullptr); }
  RecordingHost host;
  // Filled while the fixture is constructed, which is before SetUp attaches the host.
  TStartupInfo info = StartupInfoFor(3);
};

TEST_F(EntryPoints, MasterRecordAndPerPluginCopy) {
  const TStartupInfo& master = MasterStartupInfo();
  EXPECT_EQ(master.InterfaceVersion, 0x00020000);
  EXPECT_EQ(master.EngineVersion, 0x00040000);
  EXPECT_EQ(master.PluginID, 0);
  EXPECT_EQ(info.PluginID, 3);
  // The copy differs from the master only in PluginID; every entry point is set.
  TStartupInfo copy = info;
  // With the one differing field evened out, the two records can be compared byte by byte.
  copy.PluginID = 0;
  EXPECT_EQ(std::memcmp(&copy, &master, sizeof copy), 0);
  const char* bytes = reinterpret_cast<const char*>(&master);
  // Starts behind the three 32-bit numbers, 3 * 4 = 12 bytes, and steps one pointer at a time. An
  // entry added to the record later is covered without a change here.
  for (size_t offset = 12; offset < sizeof(TStartupInfo); offset += sizeof(void*)) {
    void* entry;
    std::memcpy(&entry, bytes + offset, sizeof entry);
    EXPECT_NE(entry, nullptr) << "entry point at offset " << offset;
  }
}

TEST_F(EntryPoints, BlockFunctionsWorkOnTheEngineStore) {
  int32_t h = info.CreateParamsBlock();
  EXPECT_TRUE(host.Blocks().Exists(h));
  info.AddParamStr(h, "text");
  // Null text is stored as an empty string; the parameter still counts, which makes the total 4.
  info.AddParamStr(h, nullptr);
  info.AddParamInt(h, 42);
  info.AddParamBool(h, 2);
  EXPECT_EQ(info.GetParamCount(h), 4);
  EXPECT_STREQ(info.GetParamStr(h, 1), "");
  EXPECT_EQ(info.GetParamValueType(h, 3), KY_PARAM_BOOLEAN);
  // True is read back with all bits set, although 2 was passed in: what counts is whether the
  // number is zero.
  EXPECT_EQ(static_cast<uint32_t>(info.GetParamBool(h, 3)), 0xFFFFFFFFu);
  EXPECT_EQ(info.GetParamBool(h, 0), 0);
  EXPECT_STREQ(info.GetParamStr(h, 2), "42");
  info.SetParamBool(h, 0, 2);
  // Read as an integer, true is 1, not the -1 that GetParamBool gives. The write also replaced the
  // string "text", so setting a value changes its type.
  EXPECT_EQ(info.GetParamInt(h, 0), 1);
  info.SetParamStr(h, 2, nullptr);
  EXPECT_EQ(info.GetParamValueType(h, 2), KY_PARAM_STRING);
  EXPECT_STREQ(info.GetParamStr(h, 2), "");
  info.SetParamInt(h, 1, -5);
  EXPECT_EQ(info.GetParamInt(h, 1), -5);
  // A negative count is treated as 0 and empties the block, while the block itself stays valid.
  info.SetParamCount(h, -3);
  EXPECT_EQ(info.GetParamCount(h), 0);
  info.DestroyParamsBlock(h);
  EXPECT_FALSE(host.Blocks().Exists(h));
  // Handle 0 names no block. The result is still a readable empty string, so a plug-in can use it
  // without testing for null.
  const char* none = info.GetParamStr(0, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_STREQ(none, "");
  info.DestroyParamsBlock(0);
}

TEST_F(EntryPoints, SendsGoThroughTheHostWithRegisteredNames) {
  // The last two numbers are flags where any nonzero value means true: 0 arrives as no broadcast
  // and 5 as destroy.
  EXPECT_EQ(info.SendMessage(3, CM_GETVARIABLE, 11, 12, 0, 5), 7);
  int32_t custom = info.SendMessageByName(3, "ENTRYPOINT_TEST_MESSAGE", 13, 0, 1, 0);
  EXPECT_EQ(custom, 7);
  EXPECT_EQ(info.SendPluginMessage(2, EV_LOAD, 0, 0, 0), 8);
  EXPECT_EQ(info.SendPluginMessageByName(1, "ev_unload", 14, 15, 1), 8);
  // Names are compared without regard to case, so this finds the number given out by the earlier
  // send instead of creating a second one.
  EXPECT_EQ(info.RegisterMessage(3, "entrypoint_test_message"),
            host.Names().NumberOf("ENTRYPOINT_TEST_MESSAGE"));
  // Registering a name does not send anything, so only the four sends are in the list.
  ASSERT_EQ(host.calls.size(), 4u);
  int32_t number = host.Names().NumberOf("ENTRYPOINT_TEST_MESSAGE");
  // Numbers for new names start at 4096.
  EXPECT_GE(number, 4096);
  const Call expected[] = {{false, 3, CM_GETVARIABLE, 11, 12, false, true},
                           {false, 3, number, 13, 0, true, false},
                           {true, 2, EV_LOAD, 0, 0, false, false},
                           {true, 1, EV_UNLOAD, 14, 15, false, true}};
  for (size_t i = 0; i < 4; ++i) {
    const Call& c = host.calls[i];
    EXPECT_EQ(c.toPlugin, expected[i].toPlugin) << i;
    EXPECT_EQ(c.who, expected[i].who) << i;
    EXPECT_EQ(c.message, expected[i].message) << i;
    EXPECT_EQ(c.params, expected[i].params) << i;
    EXPECT_EQ(c.result, expected[i].result) << i;
    EXPECT_EQ(c.broadcast, expected[i].broadcast) << i;
    EXPECT_EQ(c.destroy, expected[i].destroy) << i;
  }
}

TEST_F(EntryPoints, AnExceptionStopsAtTheEntryPoint) {
  host.throwOnSend = true;
  // The exception must not cross into the plug-in. The caller gets 0, and the host is handed the
  // exception through EntryPointFailed.
  EXPECT_EQ(info.SendMessage(3, EV_START, 0, 0, 1, 0), 0);
  ASSERT_EQ(host.failures.size(), 1u);
  EXPECT_THROW(std::rethrow_exception(host.failures[0]), std::runtime_error);
}

TEST_F(EntryPoints, WithoutAHostEveryEntryAnswersZeroAndChangesNothing) {
  // Made while the host is attached, so the calls below carry a handle that really exists and
  // would do damage if one of them still reached the store.
  int32_t kept = info.CreateParamsBlock();
  info.AddParamStr(kept, "kept");
  SetEngineHost(nullptr);
  // The destroy flag is set here, yet the block has to survive: without a host nothing takes over
  // the parameters.
  EXPECT_EQ(info.SendMessage(3, EV_START, kept, 0, 0, 1), 0);
  EXPECT_EQ(info.SendMessageByName(3, "X", kept, 0, 0, 1), 0);
  EXPECT_EQ(info.SendPluginMessage(1, EV_START, kept, 0, 1), 0);
  EXPECT_EQ(info.RegisterMessage(3, "WITHOUT_A_HOST"), 0);
  EXPECT_EQ(info.CreateParamsBlock(), 0);
  EXPECT_EQ(info.GetParamCount(kept), 0);
  EXPECT_STREQ(info.GetParamStr(kept, 0), "");
  info.DestroyParamsBlock(kept);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(host.failures.empty());
  EXPECT_EQ(host.Names().NumberOf("WITHOUT_A_HOST"), 0);
  ASSERT_TRUE(host.Blocks().Exists(kept)) << "no entry reaches the blocks of a host that is not attached";
  EXPECT_STREQ(host.Blocks().GetStr(kept, 0), "kept");
}

// Switches the attached host halfway, using one and the same TStartupInfo. Handles and numbers
// have a meaning only in the host that gave them out.
TEST(EntryPointsOfTwoEngines, EachHostKeepsItsOwnBlocksAndNames) {
  RecordingHost first, second;
  const TStartupInfo info = StartupInfoFor(1);
  InitStartupInfo(&first);
  const int32_t block = info.CreateParamsBlock();
  info.AddParamStr(block, "first");
  const int32_t message = info.RegisterMessage(1, "ONLY_THE_FIRST");
  SetEngineHost(&second);
  EXPECT_EQ(info.GetParamCount(block), 0) << "the second engine has no such block";
  EXPECT_EQ(second.Names().NumberOf("ONLY_THE_FIRST"), 0);
  EXPECT_EQ(info.RegisterMessage(1, "ONLY_THE_SECOND"), message) << "both number their first name 4096";
  // The second host is attached at this point, so the handle is looked up in its store and the
  // first host's block is not touched.
  info.DestroyParamsBlock(block);
  // Both hosts are local variables, so the setting has to be cleared before they go out of scope.
  SetEngineHost(nullptr);
  EXPECT_TRUE(first.Blocks().Exists(block)) << "a destroy through the second engine leaves the first's block";
  EXPECT_STREQ(first.Blocks().GetStr(block, 0), "first");
  EXPECT_EQ(first.Names().NumberOf("ONLY_THE_SECOND"), 0);
  EXPECT_EQ(first.Names().NumberOf("ONLY_THE_FIRST"), message);
}

}  // namespace
}  // namespace ky
