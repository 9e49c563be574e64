/*
 * Runs the file and folder helpers against the real disk. SetUp builds a fresh tree a\b\c under
 * the temp folder, a test puts files into it, calls a helper, then checks both the answer and what
 * is left, and TearDown clears the tree. Deletions are made to fail by an open handle, a read-only
 * attribute or a FaultPlan, so the order of closing handles and deleting matters.
 */
#include "sys/fileutils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "sys/errors.h"
#include "sys/faults.h"
#include "sys/win.h"

namespace ky {
namespace {

class FileUtilsTest : public ::testing::Test {
protected:
  void SetUp() override {
    char buf[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, buf);
    // The name ends in a backslash, so tests append relative paths directly. UniqueName only
    // chooses the name; the CreateFolder call below makes the folder along with the chain inside
    // it.
    dir_ = NormalPath(buf) + UniqueName(buf, "fu", "", true) + "\\";
    CreateFolder(dir_ + "a\\b\\c");
  }
  void TearDown() override {
    try {
      // A test may have removed the folder already, which just answers false. Exceptions are
      // swallowed so that cleaning up does not add a second failure to a test.
      ClearFolder(dir_, "*.*", true, true);
    } catch (...) {
    }
  }
  // The stream is a temporary and closes at the end of the statement, so the file is not held open
  // afterwards. The parent folder must exist, as a stream does not create it.
  void Touch(const std::string& rel) { std::ofstream(dir_ + rel) << "x"; }
  std::string dir_;
};

TEST_F(FileUtilsTest, CreateFolderMakesTheWholeChain) {
  EXPECT_TRUE(FolderExists(dir_ + "a\\b\\c"));
  EXPECT_TRUE(FolderExists(dir_ + "a\\b\\c\\"));
  EXPECT_FALSE(FileExists(dir_ + "a"));
}

TEST_F(FileUtilsTest, UniqueNameShortWithPrefix) {
  std::string name = UniqueName(dir_, "~ABCDE", ".tmp", true);
  // A short name has eight characters before the extension. At most four come from the prefix, so
  // "~ABCDE" is cut to "~ABC", and 8 + 4 for ".tmp" gives 12.
  ASSERT_EQ(name.size(), 8u + 4u);
  EXPECT_EQ(name.substr(0, 4), "~ABC");
  EXPECT_EQ(name.substr(8), ".tmp");
  std::string code = UniqueName(dir_, "", "", true);
  EXPECT_EQ(code.size(), 8u);
  EXPECT_EQ(code.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUV"), std::string::npos);
}

TEST_F(FileUtilsTest, UniqueNamesDifferOnceTheFirstExists) {
  // Names taken in a row: each exists before the next is chosen, so all differ.
  std::set<std::string> names;
  for (int i = 0; i < 5; ++i) {
    std::string n = UniqueName(dir_, "", "", true);
    EXPECT_TRUE(names.insert(n).second) << n;
    CreateFolder(dir_ + n);
  }
}

TEST_F(FileUtilsTest, ClearFolderKeepingTheStart) {
  Touch("top.txt");
  Touch("a\\one.txt");
  Touch("a\\b\\c\\deep.txt");
  EXPECT_TRUE(ClearFolder(dir_, "*.*", true, false));
  EXPECT_TRUE(FolderExists(dir_));
  EXPECT_FALSE(FolderExists(dir_ + "a"));
  EXPECT_FALSE(FileExists(dir_ + "top.txt"));
}

TEST_F(FileUtilsTest, ClearFolderRemovingTheStart) {
  Touch("a\\one.txt");
  EXPECT_TRUE(ClearFolder(RemoveBackslash(dir_), "*.*", true, true));
  EXPECT_FALSE(FolderExists(dir_));
  EXPECT_FALSE(ClearFolder(dir_, "*.*", true, true));  // missing folder
}

TEST_F(FileUtilsTest, ClearFolderStopsAtAFileInUse) {
  Touch("a\\held.txt");
  // Share mode 0 refuses other opens, including the one a deletion needs, until h is closed.
  HANDLE h = CreateFileA((dir_ + "a\\held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ClearFolder(dir_, "*.*", true, false));
  EXPECT_TRUE(FolderExists(dir_ + "a\\b"));  // untouched from the failing file on
  // Closed before TearDown, which could not delete the file otherwise.
  CloseHandle(h);
}

TEST_F(FileUtilsTest, ClearFolderCannotRemoveAFolderWithUnmatchedFiles) {
  Touch("a\\keep.dat");
  // keep.dat does not match "*.txt" and stays, so its folder is not empty and cannot be removed.
  // That throws, whereas a file that cannot be deleted gives false.
  EXPECT_THROW(ClearFolder(dir_, "*.txt", true, true), EInOutError);
  EXPECT_TRUE(FileExists(dir_ + "a\\keep.dat"));
}

// The working folder's removal: everything goes, whatever the attributes of the files; a
// file that cannot be deleted stops it there (nothing after it is touched, no folder removed)
// and keeps its attributes; a missing folder answers false.
TEST_F(FileUtilsTest, ClearFolderRemovesEverything) {
  const struct {
    const char* file;
    DWORD attributes;
  } files[] = {{"top.txt", FILE_ATTRIBUTE_NORMAL},          {"noext", FILE_ATTRIBUTE_ARCHIVE},
               {"a\\ro.txt", FILE_ATTRIBUTE_READONLY},       {"a\\b\\hidden.bin", FILE_ATTRIBUTE_HIDDEN},
               {"a\\b\\c\\sys.dat", FILE_ATTRIBUTE_SYSTEM},  {"a\\b\\c\\all.dat", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}};
  CreateFolder(dir_ + "empty\\sub");
  for (const auto& f : files) {
    Touch(f.file);
    // Attributes are set after the content is written, because a read-only file could not be
    // opened for writing.
    ASSERT_TRUE(SetFileAttributesA((dir_ + f.file).c_str(), f.attributes)) << f.file;
  }
  EXPECT_TRUE(ClearFolder(dir_, "*.*", true, true));
  EXPECT_EQ(GetFileAttributesA(RemoveBackslash(dir_).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(ClearFolder(dir_, "*.*", true, true));
}

TEST_F(FileUtilsTest, ClearFolderStopsAtAFileThatStays) {
  Touch("a\\held.txt");
  Touch("a\\b\\c\\later.txt");
  const std::string held = dir_ + "a\\held.txt";
  ASSERT_TRUE(SetFileAttributesA(held.c_str(), FILE_ATTRIBUTE_HIDDEN));
  {
    HANDLE h = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ClearFolder(dir_, "*.*", true, true));
    CloseHandle(h);
  }
  EXPECT_TRUE(GetFileAttributesA(held.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(FileExists(dir_ + "a\\b\\c\\later.txt"));
  {
    // The handle is closed by now, so this failure comes from the plan alone. The block ends the
    // plan before the last ClearFolder, which has to succeed.
    FaultPlan plan;
    plan.FailOn(FaultPoint::FileDelete, held);
    EXPECT_FALSE(ClearFolder(dir_, "*.*", true, true));
  }
  EXPECT_TRUE(FileExists(held));
  EXPECT_TRUE(ClearFolder(dir_, "*.*", true, true));
  EXPECT_FALSE(FolderExists(dir_));
}

TEST_F(FileUtilsTest, WalkFolderOrderAndStop) {
  Touch("a\\one.txt");
  Touch("a\\b\\two.txt");
  std::vector<std::string> events;
  // Cutting at size() - 1 keeps the backslash that ends dir_, so the start folder is recorded as
  // "\a".
  auto enter = [&](const std::string& p, const DirEntry&, void*, bool&) { events.push_back("enter " + p.substr(dir_.size() - 1)); };
  auto file = [&](const std::string& p, const DirEntry&, void*, bool& stop) {
    events.push_back("file " + p.substr(dir_.size() - 1));
    if (p.find("two") != std::string::npos) stop = true;
  };
  auto leave = [&](const std::string& p, const DirEntry&, void*, bool&) { events.push_back("leave " + p.substr(dir_.size() - 1)); };
  EXPECT_TRUE(WalkFolder(dir_ + "a", "*.txt", enter, nullptr, true, file, leave));
  // The files of a folder come before its subfolders. Stopping at two.txt ends the walk at once: c
  // is not entered and no leave event follows, yet the walk answers true.
  std::vector<std::string> expected = {"enter \\a", "file \\a\\one.txt", "enter \\a\\b", "file \\a\\b\\two.txt"};
  EXPECT_EQ(events, expected);
  EXPECT_FALSE(WalkFolder(dir_ + "missing", "*", enter, nullptr, true, file, leave));
}

TEST_F(FileUtilsTest, DeleteFileClearsReadOnly) {
  Touch("ro.txt");
  SetFileAttributesA((dir_ + "ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(DeleteFile(dir_ + "ro.txt"));
  EXPECT_FALSE(DeleteFile(dir_ + "ro.txt"));
}

TEST_F(FileUtilsTest, AReadOnlyFileInUseKeepsItsAttributes) {
  Touch("held.txt");
  const std::string path = dir_ + "held.txt";
  const DWORD attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes));
  // Sharing for reading does not include deletion, so DeleteFile fails while h is open. The
  // read-only attribute has to be cleared for a deletion, and the check below shows that it is
  // back after the failure.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFile(path));
  EXPECT_EQ(GetFileAttributesA(path.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), attributes);
  CloseHandle(h);
  EXPECT_TRUE(DeleteFile(path));  // hidden, read-only and no longer in use
  EXPECT_FALSE(FileExists(path));
}

}  // namespace
}  // namespace ky
