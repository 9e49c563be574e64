// The shortcuts pass against real link files under Wine, read back through IShellLinkA.
#include "install/shortcutpass.h"

#include "install/pass_fixture_win.h"
#include "sys/handles.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace ky::test {
namespace {

struct LinkFields {
  std::string path, arguments, workDir, description, iconFile;
  int iconIndex = 0, show = 0;
  WORD hotKey = 0;
};

LinkFields ReadLink(const std::string& file) {
  LinkFields f;
  const ComScope com;  // this thread's COM, as every user of COM holds it
  ComPtr<IShellLinkA> link;
  const bool created = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.out()));
  EXPECT_TRUE(created);
  if (!created) return f;
  ComPtr<IPersistFile> persist;
  EXPECT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, persist.out())));
  std::wstring wide(file.begin(), file.end());
  EXPECT_TRUE(SUCCEEDED(persist->Load(wide.c_str(), STGM_READ)));
  char buf[MAX_PATH * 2];
  if (SUCCEEDED(link->GetPath(buf, sizeof buf, nullptr, SLGP_RAWPATH))) f.path = buf;
  if (SUCCEEDED(link->GetArguments(buf, sizeof buf))) f.arguments = buf;
  if (SUCCEEDED(link->GetWorkingDirectory(buf, sizeof buf))) f.workDir = buf;
  if (SUCCEEDED(link->GetDescription(buf, sizeof buf))) f.description = buf;
  if (SUCCEEDED(link->GetIconLocation(buf, sizeof buf, &f.iconIndex))) f.iconFile = buf;
  link->GetHotkey(&f.hotKey);
  // Wine's link object reads every show command back as 1: the file header has it at 0x3C.
  std::string raw;
  EXPECT_TRUE(LoadFile(file, raw));
  if (raw.size() >= 0x40) f.show = static_cast<unsigned char>(raw[0x3C]) | static_cast<unsigned char>(raw[0x3D]) << 8;
  return f;
}

class ShortcutPass : public PassFixture {
protected:
  ShortcutPass() {
    char buf[MAX_PATH] = {};
    GetWindowsDirectoryA(buf, MAX_PATH);
    windows = NormalPath(buf);
    SetVariable(db.get(), "Notepad", windows + "notepad.exe");
  }
  TkyShortcut* Add(const std::string& name, TkyFlags flags = {}, TkyInstallAction action = TkyInstallAction::add) {
    auto* s = core->Shortcuts->AddNew<TkyShortcut>();
    s->Name = name;
    s->CmdLine = "\"%Notepad%\"";
    s->Flags = flags;
    s->Action = action;
    return s;
  }
  std::string windows;
};

TEST_F(ShortcutPass, ALinkIsSavedFieldByFieldInItsNewFolders) {
  const PrefixSnapshot before = Snapshot();
  StartLog(scratch / "install.log");
  TkyShortcut* s = Add("%Scratch%\\Menu\\Group\\Notes");
  s->Arg = "\"a b.txt\" /x";
  s->WorkDir = "%Scratch%";
  s->IconFile = "%Notepad%";
  s->Icon = 2;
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
  DeleteFile(scratch / "Removed.lnk");
  EXPECT_EQ(SnapshotDiff(before, Snapshot()), "");
}

}  // namespace
}  // namespace ky::test
