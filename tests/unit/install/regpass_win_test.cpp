// The registry pass against the real registry under Wine.
#include "install/regpass.h"

#include "install/pass_fixture_win.h"
#include "sys/faults.h"

namespace ky::test {
namespace {

// Registry items go into the core component through Add, in the order the pass has to handle them,
// and the outcome is read back by Bytes or the parameter helpers.
class RegPass : public PassFixture {
protected:
  TkyReg* Add(const std::string& key, const std::string& param, const std::string& value,
              TkyRegType type = TkyRegType::str, TkyFlags flags = {},
              TkyInstallAction action = TkyInstallAction::add) {
    auto* r = core->Registry->AddNew<TkyReg>();
    r->Key = key;
    r->Param = param;
    r->Value = value;
    r->ParamType = type;
    r->Flags = flags;
    r->Action = action;
    return r;
  }
  // The numeric registry type is put in front of the raw data, so one comparison catches a wrong
  // type as well as wrong bytes. Building the string from iterators keeps embedded zero bytes,
  // which terminators and multi-strings contain.
  std::string Bytes(const std::string& key, const std::string& param) {
    std::vector<uint8_t> data;
    ReadParamBinary(key, param, data);
    return std::to_string(GetParamType(key, param)) + ":" + std::string(data.begin(), data.end());
  }
};

TEST_F(RegPass, EveryTypeIsWrittenAsItsRegistryTypeAndRecorded) {
  SetVariable(db.get(), "Vendor", "Acme");
  const std::string key = root + "\\%Vendor%\\App";
  // %Vendor% in the key is a set variable and becomes Acme, while this name is not set and has to
  // reach the registry unchanged.
  Add(key, "s", "%NOT_A_VARIABLE%\\x");
  // 4294967295 is 2^32 - 1, the largest DWORD, and -1 below wraps to the same four ff bytes, so
  // both spellings must be accepted.
  Add(key, "n", "4294967295", TkyRegType::int_);
  Add(key, "minus", "-1", TkyRegType::int_);
  Add(key, "b", "0a 1B ff", TkyRegType::bin);
  Add(key, "m", "a\r\nb\nc", TkyRegType::mstr);
  Add(key, "", "default");
  StartLog(scratch / "App\\install.log");

  ASSERT_TRUE(AddRegPass(ctx, *core));

  const std::string k = root + "\\Acme\\App";
  EXPECT_EQ(Bytes(k, "s"), std::string("1:%NOT_A_VARIABLE%\\x") + '\0');  // REG_SZ, never expanded
  EXPECT_EQ(Bytes(k, "n"), std::string("4:\xff\xff\xff\xff"));
  EXPECT_EQ(Bytes(k, "minus"), std::string("4:\xff\xff\xff\xff"));
  EXPECT_EQ(Bytes(k, "b"), std::string("3:\x0a\x1b\xff"));
  // Both line endings separate strings: a, b and c each get a terminator and one more zero closes
  // the list. With the type prefix that is 9 characters, passed explicitly because a plain literal
  // would stop at the first zero.
  EXPECT_EQ(Bytes(k, "m"), std::string("7:a\0b\0c\0\0", 9));
  EXPECT_EQ(Bytes(k, ""), std::string("1:default") + '\0');
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(host.units, 6);
  // Each item here sends a before and an after event, so item i owns events 2i and 2i+1: b is item
  // 3 and starts at 6, m is item 4 and starts at 8. The events carry the value as authored, not
  // the converted bytes.
  ASSERT_EQ(host.events.size(), 12u);
  EXPECT_EQ(host.events[0], "item+ 1|" + k + "|s|%NOT_A_VARIABLE%\\x|0|0");
  EXPECT_EQ(host.events[1], "item- 1|" + k + "|s|%NOT_A_VARIABLE%\\x|0|0");
  EXPECT_EQ(host.events[6], "item+ 1|" + k + "|b|0a 1B ff|2|0");
  EXPECT_EQ(host.events[8], "item+ 1|" + k + "|m|a\r\nb\nc|3|0");
  EXPECT_EQ(host.progress.front(), "S5|" + k);
  // keys from the top down, then the values in item order
  EXPECT_EQ(LogText(),
            "[CreateDirs]\r\n" + RemoveBackslash(scratch / "App") + "=\r\n\r\n"
            "[Core.CreateKeys]\r\n" + root + "=\r\n" + root + "\\Acme=\r\n" + k + "=\r\n\r\n"
            "[Core.AddReg]\r\n" + k + "\\'s'=\r\n" + k + "\\'n'=\r\n" + k + "\\'minus'=\r\n" + k + "\\'b'=\r\n" +
            k + "\\'m'=\r\n" + k + "\\''=\r\n\r\n");
}

TEST_F(RegPass, RollbackGivesBackValuesOfOtherTypesAndRemovesTheNewKeys) {
  const std::string k = root + "\\Old";
  WriteParamMulti(k, "multi", {"l1", "l2"});
  WriteParamExpandString(k, "expand", "%SystemRoot%\\x");
  WriteParamInt(k, "dword", 7);
  WriteParamHex(k, "", "0102");
  const PrefixSnapshot before = Snapshot();
  Add(k, "multi", "now a string");
  Add(k, "expand", "12", TkyRegType::int_);
  Add(k, "dword", "ABCD", TkyRegType::bin);
  Add(k, "", "x\ny", TkyRegType::mstr);
  Add(k + "\\New\\Deeper", "v", "1");
  // A backslash inside the quotes makes the key path ambiguous; an intermediate key left behind
  // would show in the final snapshot comparison.
  Add(root + "\\Key \"with\\quotes\"\\Sub", "q", "1");
  ASSERT_TRUE(AddRegPass(ctx, *core));
  EXPECT_EQ(GetParamType(k, "multi"), kRegSz);
  EXPECT_EQ(GetParamType(k, "expand"), kRegDword);
  ASSERT_NE(SnapshotDiff(before, Snapshot()), "");

  actions->Rollback();

  EXPECT_EQ(SnapshotDiff(before, Snapshot()), "");
}

TEST_F(RegPass, AnUnpairedQuoteInAKeyPathStillRecordsEveryKeyItCreates) {
  const PrefixSnapshot before = Snapshot();
  // The apostrophe opens a quote that nothing closes. If the backslash after it counted as quoted,
  // the key It's would not be recorded and would outlive the rollback.
  Add(root + "\\It's\\Sub", "v", "1");
  ASSERT_TRUE(AddRegPass(ctx, *core));
  ASSERT_EQ(ReadParam(root + "\\It's\\Sub", "v", ""), "1");
  actions->Rollback();
  EXPECT_EQ(SnapshotDiff(before, Snapshot()), "");
}

TEST_F(RegPass, DontOverwriteVetoesAndRemovals) {
  const std::string k = root + "\\K";
  WriteParamString(k, "kept", "old");
  WriteParamString(k, "gone", "x");
  WriteParamString(k + "\\Tree\\Deep", "v", "x");
  Add(k, "kept", "new", TkyRegType::str, TkyFlags{TkyFlag::dont_overwrite});
  Add(k, "fresh", "new", TkyRegType::str, TkyFlags{TkyFlag::dont_overwrite});
  Add(k, "vetoed", "new");
  Add(k, "gone", "", TkyRegType::str, {}, TkyInstallAction::remove);
  // A removal with an empty parameter takes the whole key with its subkeys, not its default value.
  Add(k + "\\Tree", "", "", TkyRegType::str, {}, TkyInstallAction::remove);
  Add(k, "never", "1")->Condition = "0";
  host.vetoes = {"|vetoed|"};

  ASSERT_TRUE(AddRegPass(ctx, *core));

  EXPECT_EQ(ReadParam(k, "kept", ""), "old");
  EXPECT_EQ(ReadParam(k, "fresh", ""), "new");
  EXPECT_FALSE(ParamExists(k, "vetoed"));
  EXPECT_FALSE(ParamExists(k, "gone"));
  EXPECT_FALSE(KeyExists(k + "\\Tree"));
  EXPECT_FALSE(ParamExists(k, "never"));
  EXPECT_EQ(host.events, (std::vector<std::string>{
                             "item+ 1|" + k + "|kept|new|0|0",  // skipped: no after event
                             "item+ 1|" + k + "|fresh|new|0|0", "item- 1|" + k + "|fresh|new|0|0",
                             "item+ 1|" + k + "|vetoed|new|0|0",
                             "item+ 1|" + k + "|gone||0|1", "item- 1|" + k + "|gone||0|1",
                             "item+ 1|" + k + "\\Tree|||0|1", "item- 1|" + k + "\\Tree|||0|1"}));
  EXPECT_EQ(host.progress.back(), "S5|");  // the item whose condition is false
  // The skipped, vetoed and false-condition items count as units too, so 6 items give 6 units.
  EXPECT_EQ(host.units, 6);
  // only the written value is logged; the removals are recorded for a rollback only, and it
  // gives back the value and the whole tree
  int logged = 0;
  for (int i = 0; i < actions->Count(); ++i)
    if (actions->Item(i)->Log) {
      ++logged;
      EXPECT_EQ(actions->ItemAs<TInstallReg>(i)->Param, "fresh");
    }
  EXPECT_EQ(logged, 1);
  actions->Rollback();
  EXPECT_EQ(ReadParam(k, "gone", ""), "x");
  EXPECT_EQ(ReadParam(k + "\\Tree\\Deep", "v", ""), "x");
  EXPECT_FALSE(ParamExists(k, "fresh"));
}

TEST_F(RegPass, AValueThatCannotBeWrittenEndsThePassWithTheMessage) {
  const std::string k = root + "\\F";
  Add(k, "a", "1");
  Add(k, "b", "2");
  Add(k, "c", "3");
  FaultPlan plan;
  // Only b fails. The pass stops there without undoing anything itself: a stays written and c is
  // never reached.
  plan.FailOn(FaultPoint::ValueSet, k + "\\b");
  EXPECT_FALSE(AddRegPass(ctx, *core));
  EXPECT_EQ(errors(), (std::vector<std::string>{"Error changing registry data."}));
  EXPECT_EQ(ReadParam(k, "a", ""), "1");
  EXPECT_FALSE(ParamExists(k, "c"));
}

TEST_F(RegPass, ThePassOverAllComponentsStopsAtTheFirstFailureAndAfterTheStopFlag) {
  TkyComponent* second = db->Components->AddNew<TkyComponent>();
  second->SetID("Second");
  Add(root + "\\A", "v", "1");
  auto* r = second->Registry->AddNew<TkyReg>();
  r->Key = root + "\\B";
  r->Param = "v";
  r->Value = "2";
  // Set before the pass starts, yet the first component is still processed; the flag takes effect
  // before the second one, and stopping this way still counts as success.
  host.stop = true;
  EXPECT_TRUE(AddRegPassAll(ctx));
  EXPECT_TRUE(ParamExists(root + "\\A", "v"));
  EXPECT_FALSE(KeyExists(root + "\\B"));
}

}  // namespace
}  // namespace ky::test
