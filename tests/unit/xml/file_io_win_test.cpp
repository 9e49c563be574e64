// Sharing modes and attributes of the Windows file seam, checked with real handles.
#include <gtest/gtest.h>

#include "sys/win.h"
#include "temp_dir.h"
#include "xml/tag.h"

namespace ky::test {
namespace {

// Keeps a Win32 handle open for one scope, so its sharing mode stays in force until the block
// ends. A failed open leaves INVALID_HANDLE_VALUE in h, which callers check first.
struct OpenFile {
  HANDLE h;
  OpenFile(const std::string& path, DWORD access, DWORD share)
      : h(::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~OpenFile() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};

using WinFile = TempDirTest;

TEST_F(WinFile, LoadSharesReadingOnly) {
  WriteRaw(Path("a.xml"), "<a/>");
  TXMLTag tag;
  {
    OpenFile reader(Path("a.xml"), GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(reader.h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(tag.LoadFromFile(Path("a.xml")));  // other readers are fine
  }
  {
    // The writer itself shares reading and writing, so the refusal has to come from the load: an
    // open that does not share writing conflicts with a handle that already has write access.
    OpenFile writer(Path("a.xml"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(writer.h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(tag.LoadFromFile(Path("a.xml")));  // a writer keeps us out
  }
}

TEST_F(WinFile, SaveClearsAttributesOfTheOldFile) {
  WriteRaw(Path("b.xml"), "old");
  // Either attribute can make a plain overwrite fail on Windows, so the save has to get past both.
  ASSERT_TRUE(::SetFileAttributesA(Path("b.xml").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  TXMLTag tag("b");
  ASSERT_TRUE(tag.SaveToFile(Path("b.xml")));
  EXPECT_EQ(ReadRaw(Path("b.xml")), "<b/>\r\n");
  DWORD attrs = ::GetFileAttributesA(Path("b.xml").c_str());
  EXPECT_EQ(attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
}

TEST_F(WinFile, SaveFailsWhileTheFileIsLocked) {
  WriteRaw(Path("c.xml"), "keep");
  TXMLTag tag("c");
  {
    // Share mode 0 blocks other opens until the handle closes, so the block ends before ReadRaw
    // looks at the content.
    OpenFile locked(Path("c.xml"), GENERIC_READ, 0);
    ASSERT_NE(locked.h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(tag.SaveToFile(Path("c.xml")));
  }
  EXPECT_EQ(ReadRaw(Path("c.xml")), "keep");
}

}  // namespace
}  // namespace ky::test
