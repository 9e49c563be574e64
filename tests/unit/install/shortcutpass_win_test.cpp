// The shortcuts pass against real link files under Wine, read back through IShellLinkA.
#include "install/shortcutpass.h"

#include "install/pass_fixture_win.h"
#include "sys/link_reader_win.h"

namespace ky::test {
namespace {

// The tests run the shortcuts pass on a component and read the resulting link files back field by
// field. Add creates an entry that points to Notepad through a variable, and each test then sets
// the fields it is about. A snapshot taken before the pass is compared with one taken after
// Rollback, so created links and folders must vanish and replaced or removed links must return.
class ShortcutPass : public PassFixture {
protected:
  ShortcutPass() {
    char buf[MAX_PATH] = {};
    GetWindowsDirectoryA(buf, MAX_PATH);
    // The path must end in a backslash, since file names are appended to it directly.
    windows = NormalPath(buf);
    SetVariable(db.get(), "Notepad", windows + "notepad.exe");
  }
  TkyShortcut* Add(const std::string& name, TkyFlags flags = {}, TkyInstallAction action = TkyInstallAction::add) {
    auto* s = core->Shortcuts->AddNew<TkyShortcut>();
    s->Name = name;
    // The command is quoted and holds a variable; the link must end up with the bare, expanded
    // path.
    s->CmdLine = "\"%Notepad%\"";
    s->Flags = flags;
    s->Action = action;
    return s;
  }
  std::string windows;
};

TEST_F(ShortcutPass, ALinkIsSavedFieldByFieldInItsNewFolders) {
  // Taken before the log is started, so the log file belongs to what the test adds.
  const PrefixSnapshot before = Snapshot();
  StartLog(scratch / "install.log");
  TkyShortcut* s = Add("%Scratch%\\Menu\\Group\\Notes");
  s->Arg = "\"a b.txt\" /x";
  s->WorkDir = "%Scratch%";
  s->IconFile = "%Notepad%";
  s->Icon = 2;
  // The high byte 03 holds Shift (1) and Ctrl (2), the low byte 41 is the letter A. The event
  // below shows the same number in decimal: 3 × 256 + 65 = 833.
  s->Hotkey = 0x0341;  // Ctrl+Shift+A
  s->ShowCmd = scMax;
  s->Description = "The notes";
  TkyShortcut* hidden = Add("%Scratch%\\Menu\\Hidden");
  hidden->ShowCmd = scHide;

  ASSERT_TRUE(ShortcutsPass(ctx, *core));

  const std::string link = scratch / "Menu\\Group\\Notes.lnk";
  const LinkFields f = ReadLink(link);
  EXPECT_TRUE(SameText(f.path, windows + "notepad.exe")) << f.path;
  EXPECT_EQ(f.arguments, "\"a b.txt\" /x");
  EXPECT_EQ(f.workDir, RemoveBackslash(scratch.path()));
  EXPECT_EQ(f.description, "The notes");
  EXPECT_TRUE(SameText(f.iconFile, windows + "notepad.exe"));
  EXPECT_EQ(f.iconIndex, 2);
  EXPECT_EQ(f.hotKey, 0x0341);
  EXPECT_EQ(f.show, SW_SHOWMAXIMIZED);
  EXPECT_EQ(ReadLink(scratch / "Menu\\Hidden.lnk").show, SW_SHOWNORMAL);  // hidden saves a normal link
  // The event carries the command still in quotes, whereas the path in the link has none.
  EXPECT_EQ(host.events[0], "item+ 3|" + scratch / "Menu\\Group\\Notes|\"" + windows + "notepad.exe\"|\"a b.txt\" /x|" +
                                RemoveBackslash(scratch.path()) + "|2|" + windows + "notepad.exe|2|833|The notes|0");
  EXPECT_EQ(host.progress[0], "S7|" + scratch / "Menu\\Group\\Notes");
  // the link files are listed as shortcuts only, never as copied files
  EXPECT_EQ(LogText(), "[Core.CreateDirs]\r\n" + RemoveBackslash(scratch / "Menu") + "=\r\n" +
                           RemoveBackslash(scratch / "Menu\\Group") + "=\r\n\r\n"
                           "[Core.Shortcuts]\r\n" + link + "=\r\n" + scratch / "Menu\\Hidden.lnk" + "=\r\n\r\n");
  actions->Rollback();
  EXPECT_EQ(SnapshotDiff(before, Snapshot()), "");
}

TEST_F(ShortcutPass, AnExistingLinkIsReplacedAndGivenBackOrKeptWithDontOverwrite) {
  // The content is no valid link, so the check after the pass can succeed only if the file was
  // really replaced.
  const std::string old = scratch.Write("Old.lnk", "not really a link");
  const std::string kept = scratch.Write("Kept.lnk", "kept");
  const PrefixSnapshot before = Snapshot();
  Add("%Scratch%\\Old");
  Add("%Scratch%\\Kept", TkyFlags{TkyFlag::dont_overwrite});
  ASSERT_TRUE(ShortcutsPass(ctx, *core));
  EXPECT_TRUE(SameText(ReadLink(old).path, windows + "notepad.exe"));
  EXPECT_EQ(scratch.Read("Kept.lnk"), "kept");
  EXPECT_EQ(host.events.size(), 2u);  // the kept link sends no event
  actions->Rollback();
  EXPECT_EQ(SnapshotDiff(before, Snapshot()), "");
}

TEST_F(ShortcutPass, ALinkWhoseFolderCannotBeMadeIsReportedTheOthersAreSavedAndThePassFails) {
  scratch.Write("afile", "a file where the folder should be");
  const PrefixSnapshot before = Snapshot();
  // A folder cannot be created below a plain file, so this link is bound to fail. It comes first
  // to show that the entries after it are still handled.
  Add("%Scratch%\\afile\\Sub\\Broken");
  Add("%Scratch%\\Fine");
  Add("%Scratch%\\Removed", {}, TkyInstallAction::remove);
  scratch.Write("Removed.lnk", "old");

  EXPECT_FALSE(ShortcutsPass(ctx, *core));

  EXPECT_EQ(errors(), (std::vector<std::string>{"Error creating shortcut \"" + scratch / "afile\\Sub\\Broken.lnk" + "\"."}));
  EXPECT_TRUE(FileExists(scratch / "Fine.lnk"));
  EXPECT_FALSE(FileExists(scratch / "Removed.lnk"));
  actions->Rollback();
  // the removed link comes back with the rest (this test wrote it after the snapshot)
  EXPECT_EQ(scratch.Read("Removed.lnk"), "old");
  // The snapshot does not contain this link, so it has to go before the comparison.
  DeleteFile(scratch / "Removed.lnk");
  EXPECT_EQ(SnapshotDiff(before, Snapshot()), "");
}

}  // namespace
}  // namespace ky::test
