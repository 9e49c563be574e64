#include <gtest/gtest.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "scratch.h"
#include "sys/handles.h"
#include "sys/security.h"
#include "sys/shelllink.h"

namespace ky {
namespace {

TEST(Security, AdministratorInTheDefaultPrefix) { EXPECT_TRUE(IsAdmin()); }

TEST(Security, WellKnownSids) {
  const struct {
    uint32_t code;
    BYTE count;
    DWORD first, second;
  } cases[] = {{kAdministratorsSid, 2, 32, 544}, {0x1205, 1, 18, 0}};  // S-1-5-32-544, S-1-5-18
  for (const auto& c : cases) {
    void* sid = CreateWellKnownSid(c.code);
    ASSERT_NE(sid, nullptr);
    ASSERT_TRUE(IsValidSid(sid));
    EXPECT_EQ(*GetSidSubAuthorityCount(sid), c.count);
    EXPECT_EQ(GetSidIdentifierAuthority(sid)->Value[5], 5);
    EXPECT_EQ(*GetSidSubAuthority(sid, 0), c.first);
    if (c.count == 2) {
      EXPECT_EQ(*GetSidSubAuthority(sid, 1), c.second);
    }
    FreeWellKnownSid(sid);
  }
}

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
  // Wine's link object reads every show command back as 1: take it from the file's header
  // (the 32-bit ShowCommand field at offset 0x3C).
  std::string raw;
  EXPECT_TRUE(LoadFile(file, raw));
  if (raw.size() >= 0x40) f.show = static_cast<unsigned char>(raw[0x3C]) | static_cast<unsigned char>(raw[0x3D]) << 8;
  return f;
}

class ShellLinkTest : public ::testing::Test {
protected:
  test::ScratchFolder dir;
  std::string windows;
  void SetUp() override {
    char buf[MAX_PATH] = {};
    GetWindowsDirectoryA(buf, MAX_PATH);
    windows = NormalPath(buf);
  }
};

TEST_F(ShellLinkTest, SavedFieldsReadBack) {
  const struct {
    uint8_t code;
    int show;
  } shows[] = {{0, SW_SHOWNORMAL}, {1, SW_SHOWMINNOACTIVE}, {2, SW_SHOWMAXIMIZED}, {3, SW_SHOWNORMAL}};
  for (const auto& s : shows) {
    SCOPED_TRACE(static_cast<int>(s.code));
    TztShellLink link;
    link.Path = "\"" + windows + "notepad.exe\"";
    link.Arguments = "\"a b.txt\" /x";
    link.WorkingDirectory = "\"" + RemoveBackslash(dir.path()) + "\"";
    link.Description = "\"Edit\" the notes";
    link.IconLocation = windows + "notepad.exe";
    link.IconIndex = 1;
    link.ShowCmd = s.code;
    link.HotKey = 0x0641;  // Ctrl+Alt+A
    const std::string file = dir / "Notes.lnk";
    ASSERT_TRUE(link.SaveAs("\"" + file + "\""));
    EXPECT_EQ(link.LinkFile, file);
    LinkFields f = ReadLink(file);
    EXPECT_TRUE(SameText(f.path, windows + "notepad.exe")) << f.path;
    EXPECT_EQ(f.arguments, "\"a b.txt\" /x");  // arguments keep their quotes
    EXPECT_EQ(f.workDir, RemoveBackslash(dir.path()));
    EXPECT_EQ(f.description, "Edit");  // the text inside the first pair of quotes
    EXPECT_TRUE(SameText(f.iconFile, windows + "notepad.exe")) << f.iconFile;
    EXPECT_EQ(f.iconIndex, 1);
    EXPECT_EQ(f.show, s.show);
    EXPECT_EQ(f.hotKey, 0x0641);
  }
}

TEST_F(ShellLinkTest, MissingIconStillSavedMissingFolderFails) {
  TztShellLink link;
  link.Path = windows + "notepad.exe";
  link.IconLocation = dir / "no-such-icon.ico";
  ASSERT_TRUE(link.SaveAs(dir / "Icon.lnk"));
  EXPECT_TRUE(SameText(ReadLink(dir / "Icon.lnk").iconFile, dir / "no-such-icon.ico"));

  TztShellLink lost;
  lost.Path = windows + "notepad.exe";
  EXPECT_FALSE(lost.SaveAs(dir / "missing folder\\Lost.lnk"));
  EXPECT_FALSE(FileExists(dir / "missing folder\\Lost.lnk"));
}

}  // namespace
}  // namespace ky
