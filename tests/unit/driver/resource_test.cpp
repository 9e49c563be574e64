/*
 * Exercises resource extraction against resources built into the test program itself, which is why
 * the module handle passed is that of the running executable. A test makes its own folder under
 * the temporary path, extracts into it, checks the return value and the bytes or the absence of
 * the target, then clears the folder. The raw and the packed resource must give the same 300001
 * bytes and the same progress reports, while cancelled, missing, locked or truncated input must
 * return false.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "driver/resource.h"
#include "sys/fileutils.h"
#include "sys/win.h"

namespace ky {
namespace {

// Creates the folder and returns it with a trailing backslash, so tests append file names
// directly.
std::string TempDir() {
  char buf[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, buf);
  std::string dir = NormalPath(buf) + UniqueName(buf, "t", "", true) + "\\";
  CreateFolder(dir);
  return dir;
}

// Binary mode keeps line ends and 0x1A bytes intact; a text-mode read on Windows would change the
// size compared with 300001.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(ExtractResourceFile, WritesTheWholeResourceWithProgress) {
  const std::string dir = TempDir();
  const std::string target = dir + "sub\\blob.bin";  // the folder is created
  std::vector<int> percents;
  // The flag parameter is left alone here, so extraction runs to the end.
  auto progress = [&](int p, bool&) { percents.push_back(p); };
  ASSERT_TRUE(ExtractResourceFile(GetModuleHandleA(nullptr), "BLOB", kResourceRawData, progress, target));
  std::string data = ReadAll(target);
  ASSERT_EQ(data.size(), 300001u);
  EXPECT_EQ(data.substr(0, 16), "0123456789abcdef");
  // two full chunks of 131072 bytes, then the rest
  EXPECT_EQ(percents, (std::vector<int>{44, 87, 100}));
  ClearFolder(dir, "*.*", true, true);
}

TEST(ExtractResourceFile, CancelLeavesNoFile) {
  const std::string dir = TempDir();
  const std::string target = dir + "blob.bin";
  int calls = 0;
  // Setting the flag on the first report must stop the work there: the count stays 1 although a
  // full extraction reports three times.
  auto cancel = [&](int, bool& c) { ++calls; c = true; };
  EXPECT_FALSE(ExtractResourceFile(GetModuleHandleA(nullptr), "BLOB", kResourceRawData, cancel, target));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(FileExists(target));
  ClearFolder(dir, "*.*", true, true);
}

TEST(ExtractResourceFile, MissingResourceOrLockedTarget) {
  const std::string dir = TempDir();
  // The progress callback may be null, here and on the successful path below.
  EXPECT_FALSE(ExtractResourceFile(GetModuleHandleA(nullptr), "NOSUCH", kResourceRawData, nullptr, dir + "x"));
  EXPECT_FALSE(FileExists(dir + "x"));
  // A target that cannot be deleted (held open without delete sharing) is refused.
  const std::string held = dir + "held.bin";
  // Share mode 0 denies other opens, including one for deletion, until the handle is closed.
  HANDLE h = CreateFileA(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ExtractResourceFile(GetModuleHandleA(nullptr), "BLOB", kResourceRawData, nullptr, held));
  // Closed before the cleanup, since the folder cannot be emptied while this handle blocks
  // deletion.
  CloseHandle(h);
  ClearFolder(dir, "*.*", true, true);
}

// The carried helpers are stored packed: what comes out is the helper itself, written with the
// same progress as an unpacked resource.
TEST(ExtractResourceFile, RestoresAPackedResource) {
  const std::string dir = TempDir();
  ASSERT_TRUE(ExtractResourceFile(GetModuleHandleA(nullptr), "BLOB", kResourceRawData, nullptr, dir + "plain.bin"));
  std::vector<int> percents;
  auto progress = [&](int p, bool&) { percents.push_back(p); };
  ASSERT_TRUE(ExtractResourceFile(GetModuleHandleA(nullptr), "PACKED", kResourceRawData, progress, dir + "packed.bin"));
  const std::string plain = ReadAll(dir + "plain.bin");
  const std::string packed = ReadAll(dir + "packed.bin");
  ASSERT_EQ(packed.size(), 300001u);
  // Compared as a boolean so that a mismatch does not print two 300 KB strings.
  EXPECT_TRUE(packed == plain);
  EXPECT_EQ(percents, (std::vector<int>{44, 87, 100}));
  ClearFolder(dir, "*.*", true, true);
}

TEST(ExtractResourceFile, APackedResourceCutShortWritesNothing) {
  const std::string dir = TempDir();
  EXPECT_FALSE(ExtractResourceFile(GetModuleHandleA(nullptr), "PACKEDCUT", kResourceRawData, nullptr, dir + "cut.bin"));
  EXPECT_FALSE(FileExists(dir + "cut.bin"));
  ClearFolder(dir, "*.*", true, true);
}

}  // namespace
}  // namespace ky
