// The INI pass against real files under Wine.
#include "install/inipass.h"

#include "install/pass_fixture_win.h"
#include "sys/faults.h"

namespace ky::test {
namespace {

// Tests queue entries in the Core component with Add, run AddIniPass once, then check the disk,
// the log or the host's records.
class IniPass : public PassFixture {
protected:
  TkyIni* Add(const std::string& file, const std::string& section, const std::string& param,
              const std::string& value, TkyFlags flags = {}, TkyInstallAction action = TkyInstallAction::add) {
    auto* i = core->IniFiles->AddNew<TkyIni>();
    i->IniFile = file;
    i->Section = section;
    i->Param = param;
    i->Value = value;
    i->Flags = flags;
    i->Action = action;
    return i;
  }
  // The entry as the file on disk has it ("-" when missing).
  std::string ReadIni(const std::string& file, const std::string& section, const std::string& key) {
    // Released on both sides of the read: before it, so that the answer comes from the file and
    // not from what the cache still holds, and after it, so that no cached copy outlives the
    // check.
    cache.Release(file);
    const std::string value = cache.ReadString(file, section, key, "-");
    cache.Release(file);
    return value;
  }
};

TEST_F(IniPass, ANewFileInANewFolderIsListedForTheUninstallerAndRemovedByRollback) {
  // Taken before StartLog, so the App folder that StartLog creates must also be gone after
  // Rollback for the two snapshots to match.
  const PrefixSnapshot before = Snapshot();
  StartLog(scratch / "App\\install.log");
  const std::string file = scratch / "App\\Conf\\app.ini";
  Add("%Scratch%\\App\\Conf\\app.ini", "Main", "Path", "%Scratch%");
  Add("%Scratch%\\App\\Conf\\app.ini", "Main", "Mode", "1");

  ASSERT_TRUE(AddIniPass(ctx, *core));

  std::string text;
  ASSERT_TRUE(LoadFile(file, text));  // written out at the end of the pass
  EXPECT_EQ(text, "[Main]\r\nPath=" + RemoveBackslash(scratch.path()) + "\r\nMode=1\r\n\r\n");
  EXPECT_EQ(host.events[0], "item+ 2|" + file + "|Main|Path|" + RemoveBackslash(scratch.path()) + "|0");
  EXPECT_EQ(host.progress[0], "S6|" + file);
  const TInstallIni* entry = actions->ItemAs<TInstallIni>(actions->Count() - 2);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->OldValue, "");
  // [CreateDirs] has no component because StartLog passes an empty one; what the pass creates goes
  // under Core. The log file itself is missing from CopyFiles because it was recorded with
  // dont_log.
  EXPECT_EQ(LogText(), "[CreateDirs]\r\n" + RemoveBackslash(scratch / "App") + "=\r\n\r\n"
                       "[Core.CreateDirs]\r\n" + RemoveBackslash(scratch / "App\\Conf") + "=\r\n\r\n"
                       "[Core.CopyFiles]\r\n" + file + "=\r\n\r\n"
                       "[Core.AddIni]\r\n'" + file + "','Main','Path'=\r\n'" + file + "','Main','Mode'=\r\n\r\n");

  actions->Rollback();
  EXPECT_EQ(SnapshotDiff(before, Snapshot()), "");
}

TEST_F(IniPass, AnExistingFileKeepsOtherEntriesAndIsGivenBackWholeByRollback) {
  const std::string original = "; settings\r\n[Main]\r\nKeep=yes\r\nMode=0\r\n\r\n[Other]\r\nx=1\r\n\r\n";
  const std::string file = scratch.Write("old.ini", original);
  const PrefixSnapshot before = Snapshot();
  StartLog(scratch / "install.log");
  Add(file, "Main", "Keep", "no", TkyFlags{TkyFlag::dont_overwrite});
  Add(file, "Main", "Mode", "2");
  Add(file, "Main", "New", "3", TkyFlags{TkyFlag::dont_overwrite});
  Add(file, "Other", "x", "", {}, TkyInstallAction::remove);
  Add(file, "Main", "Vetoed", "4");
  // Matched against the block text, whose fields are joined with bars; the bars on both sides make
  // it hit a whole field only.
  host.vetoes = {"|Vetoed|"};

  ASSERT_TRUE(AddIniPass(ctx, *core));

  EXPECT_EQ(ReadIni(file, "Main", "Keep"), "yes");
  EXPECT_EQ(ReadIni(file, "Main", "Mode"), "2");
  EXPECT_EQ(ReadIni(file, "Main", "New"), "3");
  EXPECT_EQ(ReadIni(file, "Other", "x"), "-");
  EXPECT_EQ(ReadIni(file, "Main", "Vetoed"), "-");
  // the old text of the changed entry kept; the file not listed for removal
  const TInstallIni* mode = nullptr;
  for (int i = 0; i < actions->Count(); ++i)
    if (auto* e = dynamic_cast<TInstallIni*>(actions->Item(i)); e && e->Param == "Mode") mode = e;
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->OldValue, "0");
  // Only entries that were written are logged: Keep was already there, x was removed and Vetoed
  // was refused. There is no CopyFiles section because the file existed before the run.
  EXPECT_EQ(LogText(), "[Core.AddIni]\r\n'" + file + "','Main','Mode'=\r\n'" + file + "','Main','New'=\r\n\r\n");

  actions->Rollback();
  EXPECT_EQ(SnapshotDiff(before, Snapshot()), "");
}

TEST_F(IniPass, EntriesWrittenIntoTheInstallLogItselfAreNotRecorded) {
  StartLog(scratch / "install.log");
  // The path differs from the log's only in letter case and still has to count as the same file,
  // so no [Core.AddIni] section appears.
  Add(scratch / "INSTALL.LOG", "Custom", "k", "v");
  ASSERT_TRUE(AddIniPass(ctx, *core));
  EXPECT_EQ(LogText(), "[Custom]\r\nk=v\r\n\r\n");
}

TEST_F(IniPass, AFileThatCannotBeWrittenEndsThePassWithTheMessage) {
  const std::string file = scratch.Write("locked.ini", "[S]\r\na=0\r\n");
  Add(file, "S", "a", "1");
  // Queued behind the failing file: its absence at the end shows that the pass stops at the
  // failure instead of going on.
  Add(scratch / "after.ini", "S", "b", "2");
  FaultPlan plan;
  plan.FailOn(FaultPoint::IniFileOpen, file);
  EXPECT_FALSE(AddIniPass(ctx, *core));
  EXPECT_EQ(errors(), (std::vector<std::string>{"Error changing ini-file \"" + file + "\"."}));
  EXPECT_FALSE(FileExists(scratch / "after.ini"));
}

}  // namespace
}  // namespace ky::test
