/*
 * Tests the security helpers and the writing of shell links against the real system. The link
 * tests fill a TztShellLink, save it into a scratch folder and read the file back through
 * ReadLink, so they compare what reached the disk and not the object's own fields. The
 * administrator test depends on the account that runs the program.
 */
#include <gtest/gtest.h>

#include "scratch.h"
#include "sys/handles.h"
#include "sys/link_reader_win.h"
#include "sys/security.h"
#include "sys/shelllink.h"

namespace ky {
namespace {

using test::LinkFields;
using test::ReadLink;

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
    // The authority is six bytes with the highest first, so the 5 of S-1-5 is in the last one.
    EXPECT_EQ(GetSidIdentifierAuthority(sid)->Value[5], 5);
    EXPECT_EQ(*GetSidSubAuthority(sid, 0), c.first);
    // The second sub-authority may be read only when the count says that it exists.
    if (c.count == 2) {
      EXPECT_EQ(*GetSidSubAuthority(sid, 1), c.second);
    }
    FreeWellKnownSid(sid);
  }
}

// Gives each test a fresh folder and the Windows folder, whose closing backslash the tests rely on
// when they append a file name.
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
  // Every row saves over the same Notes.lnk, so the fields must come from the latest save. Code 3
  // lies past the three distinct ones and falls back to the normal window.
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
    // The high byte 06 is Ctrl (2) plus Alt (4), the low byte 41 is the letter A.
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

// An icon that does not exist is stored as given, while a missing target folder makes SaveAs
// return false and leaves no file.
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
