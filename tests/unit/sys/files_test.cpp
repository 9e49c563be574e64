/*
 * Runs the file helpers on real files in a scratch folder: facts about files, loading and saving,
 * copying, deletion, version comparison and replacement at restart. FilesTest supplies the folder
 * through dir, and the restart fixtures derive from it. Failures are injected by a FaultPlan,
 * which acts only while the object lives. The restart tests also touch registry values outside the
 * scratch folder, so they remove their RunOnce entries or put the saved move list back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scratch.h"
#include "sys/faults.h"
#include "sys/filecopy.h"
#include "sys/handles.h"
#include "sys/fileinfo.h"
#include "sys/registry.h"
#include "sys/wininit.h"
#include "sys/datetime.h"

namespace ky {
namespace {

// The i / 251 term breaks the repetition: i * 7 alone repeats every 256 bytes, so a misplaced
// block could pass unnoticed. With it, byte 0 is 0 and byte 256 is 1.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

std::string VersionDll() { return ExtractFilePath(ProgramPath()) + "kyverdll.dll"; }

// Uses local time because the file dates compared with it are local too.
double NowDays() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return EncodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

class FilesTest : public ::testing::Test {
protected:
  test::ScratchFolder dir;
};

TEST_F(FilesTest, FactsOfMissingAndPresentFiles) {
  // A missing file has size -1, which keeps it apart from an empty one; its date is 0.
  EXPECT_EQ(FileSize(dir / "missing.bin"), -1);
  EXPECT_EQ(FileDate(dir / "missing.bin"), 0.0);
  const std::string f = dir.Write("five.bin", "12345");
  EXPECT_EQ(FileSize(f), 5);
  EXPECT_EQ(FileSize(dir / "f*.bin"), 5);  // the first matching entry
  char cwd[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, cwd);
  SetCurrentDirectoryA(dir.path().c_str());
  EXPECT_EQ(FileSize("five.bin"), 5);  // relative to the current folder
  // The current folder belongs to the whole process. It must be put back, or later relative paths
  // would change meaning and Windows would refuse to remove the scratch folder.
  SetCurrentDirectoryA(cwd);
  EXPECT_NEAR(FileDate(f), NowDays(), 5.0 / 86400);  // DOS time: two-second steps, local time
}

TEST_F(FilesTest, LoadAndSave) {
  // The length is given because the text contains a NUL, at which the constructor would otherwise
  // stop.
  const std::string bytes("a\0b\r\n\xFF", 6);
  const std::string f = dir / "content.bin";
  // Twelve bytes go in first and six afterwards, so remains of the longer content would show up in
  // the read.
  ASSERT_TRUE(SaveFile(f, bytes + bytes));
  ASSERT_TRUE(SaveFile(f, bytes));  // an existing file is cut after the new text
  std::string read;
  ASSERT_TRUE(LoadFile(f, read));
  EXPECT_EQ(read, bytes);
  read = "stale";
  // A failed load empties the output instead of leaving the old text in it.
  EXPECT_FALSE(LoadFile(dir / "missing", read));
  EXPECT_EQ(read, "");
  EXPECT_FALSE(SaveFile(dir / "no\\such\\folder\\x", "x"));
}

TEST_F(FilesTest, CopyWithProgress) {
  // Two full buffers and a rest of 1000 bytes lead to three progress calls, the last with a short
  // chunk.
  const std::string data = Pattern(kCopyBufferSize * 2 + 1000);
  const std::string src = dir.Write("src.bin", data);
  SetFileAttributesA(src.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  FILETIME old{};
  old.dwLowDateTime = 0x12345600;
  old.dwHighDateTime = 0x01C00000;  // in 1998
  {
    SetFileAttributesA(src.c_str(), FILE_ATTRIBUTE_NORMAL);
    WinHandle h(CreateFileA(src.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(SetFileTime(h.get(), nullptr, nullptr, &old));
    // The handle was opened without sharing, so it must be closed before CopyFile can open the
    // source.
    h.reset();
    SetFileAttributesA(src.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  }
  std::vector<std::pair<uint32_t, uint64_t>> calls;
  auto progress = [&](const std::string& s, const std::string& t, uint32_t chunk, uint64_t size, uint64_t done) {
    EXPECT_EQ(s, src);
    EXPECT_EQ(t, dir / "dst.bin");
    EXPECT_EQ(size, data.size());
    calls.emplace_back(chunk, done);
    return true;
  };
  ASSERT_TRUE(CopyFile(src, dir / "dst.bin", progress));
  EXPECT_EQ(dir.Read("dst.bin"), data);
  const std::vector<std::pair<uint32_t, uint64_t>> expected = {
      {kCopyBufferSize, kCopyBufferSize}, {kCopyBufferSize, 2 * kCopyBufferSize}, {1000, data.size()}};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(GetFileAttributesA((dir / "dst.bin").c_str()) & FILE_ATTRIBUTE_READONLY,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  // The source was given an old time stamp, so a copy stamped with the present time would fail
  // here.
  EXPECT_EQ(FileDate(dir / "dst.bin"), FileDate(src));
}

TEST_F(FilesTest, CopyAppendTransformAndFailures) {
  const std::string src = dir.Write("src.txt", "abc");
  const std::string dst = dir.Write("dst.txt", "123");
  // The fourth argument appends to the target; with false, as in the next call, the old content is
  // replaced.
  ASSERT_TRUE(CopyFileWithProgress(src, dst, nullptr, true, nullptr));
  EXPECT_EQ(dir.Read("dst.txt"), "123abc");
  // The transformation changes the buffer in place before it is written: 'a' is 97, and 97 - 32 is
  // 65, 'A'. The source file keeps its text.
  ASSERT_TRUE(CopyFileWithProgress(src, dst, nullptr, false, [](uint8_t* b, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(b[i] - 32);
  }));
  EXPECT_EQ(dir.Read("dst.txt"), "ABC");
  EXPECT_EQ(dir.Read("src.txt"), "abc");

  EXPECT_FALSE(CopyFile(dir / "missing", dir / "never"));
  EXPECT_FALSE(FileExists(dir / "never"));

  // Cancelled after the first chunk: false, the target partly written.
  const std::string big = dir.Write("big.bin", Pattern(kCopyBufferSize + 10));
  int chunks = 0;
  // The first call raises chunks to 1, and 1 < 1 is false, which cancels. The callback runs after
  // its chunk has been written, so the target holds one full buffer and lacks the last 10 bytes.
  EXPECT_FALSE(CopyFile(big, dir / "part.bin", [&](auto&&...) { return ++chunks < 1; }));
  EXPECT_EQ(chunks, 1);
  EXPECT_EQ(FileSize(dir / "part.bin"), kCopyBufferSize);

  FaultPlan plan;
  plan.FailOn(FaultPoint::FileCopy, dir / "refused.bin");
  EXPECT_FALSE(CopyFile(src, dir / "refused.bin"));
  EXPECT_FALSE(FileExists(dir / "refused.bin"));
}

TEST_F(FilesTest, InjectedDeleteFailureAndProtectedFiles) {
  const std::string a = dir.Write("a.txt", "a");
  dir.Write("b.txt", "b");
  {
    FaultPlan plan;
    plan.FailOn(FaultPoint::FileDelete, a).Protect(dir / "b.txt");
    EXPECT_FALSE(DeleteFile(a));
    EXPECT_TRUE(FileExists(a));
    // The pattern matches only a.txt, whose deletion is refused, so the whole clearing reports
    // failure.
    EXPECT_FALSE(ClearFolder(dir.path(), "a.*", false, false));
    EXPECT_TRUE(IsProtectedSystemFile(dir / "B.TXT"));
    EXPECT_FALSE(IsProtectedSystemFile(a));
  }
  // The plan ended with its scope: the protection is gone, and the deletion refused before now
  // succeeds.
  EXPECT_FALSE(IsProtectedSystemFile(dir / "b.txt"));
  EXPECT_TRUE(DeleteFile(a));
  EXPECT_FALSE(FileExists(a));
}

TEST_F(FilesTest, VersionResource) {
  std::string text;
  ASSERT_TRUE(GetFileVersionText(VersionDll(), text));
  EXPECT_EQ(text, "1.2.3.4");  // the fixed information, not the string table
  ASSERT_TRUE(GetFileVersionText("\"" + VersionDll() + "\"", text));
  EXPECT_EQ(text, "1.2.3.4");
  const std::string plain = dir.Write("plain.txt", "no version");
  EXPECT_FALSE(GetFileVersionText(plain, text));
  EXPECT_FALSE(GetFileVersionText(dir / "missing.dll", text));

  const double stamp = FileDate(VersionDll());
  const struct {
    const char* version;
    bool newer, same;
  } cases[] = {
      {"1.2.3.3", true, false}, {"1.2.3.4", false, true}, {"1.2.3.5", false, false},
      {"1.3", false, false},    {"0.9.9.9", true, false}, {"1.2.3.4.9", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsNewerFile(c.version, VersionDll(), 0), c.newer) << c.version;
    EXPECT_EQ(IsSameFile(c.version, VersionDll(), 0), c.same) << c.version;
  }
  // Without a version on either side the time stamps decide.
  EXPECT_TRUE(IsSameFile("", VersionDll(), stamp));
  EXPECT_TRUE(IsNewerFile("", VersionDll(), stamp - 1));
  EXPECT_FALSE(IsNewerFile("", VersionDll(), stamp + 1));
  const double plainStamp = FileDate(plain);
  // The text file has no version, so the given one is ignored: even 9.0 loses to a file with a
  // later stamp.
  EXPECT_TRUE(IsSameFile("1.0", plain, plainStamp));
  EXPECT_TRUE(IsNewerFile("9.0", plain, plainStamp - 1));
  EXPECT_FALSE(IsNewerFile("", dir / "missing", 0));
  EXPECT_FALSE(IsSameFile("", dir / "missing", 0));
}

TEST_F(FilesTest, ShortNamesAndFreeSpace) {
  const std::string longName = dir.Write("a rather long file name.text", "x");
  const std::string shortName = ShortFileName(longName);
  EXPECT_NE(shortName, longName);
  // Eight characters, a dot and three more make the 12 of a short name.
  EXPECT_LE(ExtractFileName(shortName).size(), 12u);
  EXPECT_TRUE(FileExists(shortName));
  EXPECT_EQ(ShortFileName(dir / "missing long name.text"), dir / "missing long name.text");
  EXPECT_GT(FreeSpaceKB(dir.path()), 0u);
  EXPECT_EQ(FreeSpaceKB(dir / "missing"), 0u);
}

// The Windows 95/98/Me replacement at restart, on a scratch Windows folder.
class WininitTest : public FilesTest {
protected:
  const std::string runOnce = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  std::string src, shortSrc;
  // The source is created first because a short name can be obtained only for a file that exists.
  void SetUp() override {
    src = dir.Write("new.dll", "new");
    shortSrc = ShortFileName(src);
  }
};

TEST_F(WininitTest, EntriesWithAndWithoutRenameSection) {
  const std::string target = dir.Write("old.dll", "old");
  const std::string shortTarget = ShortFileName(target);
  // #T and #S stand for the short names of target and source, which are known only at run time.
  // NUL=#T deletes the old target, and it must precede #T=#S, which moves the new file into its
  // place. In the last row the new lines follow the existing entries, ahead of the empty line.
  const struct {
    const char* name;
    const char* old;  // null: no wininit.ini
    std::string expected;
  } cases[] = {
      {"no file", nullptr, "[Rename]\r\nNUL=#T\r\n#T=#S\r\n"},
      {"without [Rename]", "[Boot]\r\nx=1\r\n", "[Boot]\r\nx=1\r\n[Rename]\r\nNUL=#T\r\n#T=#S\r\n"},
      {"empty line after [Rename]", "[rename]\r\nNUL=C:\\X\r\n\r\n[Boot]\r\n",
       "[rename]\r\nNUL=C:\\X\r\nNUL=#T\r\n#T=#S\r\n\r\n[Boot]\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the file left by the preceding row, so that the first row really starts without one.
    DeleteFile(dir / "wininit.ini");
    if (c.old) dir.Write("wininit.ini", c.old);
    dir.Write("wininit.bak", "stale backup");
    ReplaceAtRestartWininit(src, target, dir.path());
    std::string expected = c.expected;
    // The search restarts from the beginning after each replacement, so it ends only because the
    // inserted path does not itself contain the mark.
    for (size_t p; (p = expected.find("#T")) != std::string::npos;) expected.replace(p, 2, shortTarget);
    for (size_t p; (p = expected.find("#S")) != std::string::npos;) expected.replace(p, 2, shortSrc);
    EXPECT_EQ(dir.Read("wininit.ini"), expected);
    EXPECT_FALSE(FileExists(dir / "wininit.bak"));
  }
  // RunOnce restores a long name only.
  EXPECT_EQ(DeleteParam(runOnce, "Rename " + shortTarget), !SameText(shortTarget, target));
}

TEST_F(WininitTest, DeletionAndLongTargetName) {
  // An empty target means deletion: the source itself is entered after NUL= and no move follows.
  ReplaceAtRestartWininit(src, "", dir.path());
  EXPECT_EQ(dir.Read("wininit.ini"), "[Rename]\r\nNUL=" + shortSrc + "\r\n");

  // A long target that does not exist yet: its short name is learnt from a file created for
  // the moment, and RunOnce restores the long name.
  const std::string target = dir / "Long Library Name.dll";
  DeleteFile(dir / "wininit.ini");
  ReplaceAtRestartWininit(src, target, dir.path());
  EXPECT_FALSE(FileExists(target));
  const std::string text = dir.Read("wininit.ini");
  // Adding 4 skips "NUL=", and the text up to the line end is the short name, which the test
  // cannot know in advance.
  const size_t nul = text.find("NUL=") + 4;
  const std::string shortTarget = text.substr(nul, text.find("\r\n", nul) - nul);
  EXPECT_NE(shortTarget, target);
  EXPECT_EQ(text, "[Rename]\r\nNUL=" + shortTarget + "\r\n" + shortTarget + "=" + shortSrc + "\r\n");
  const std::string value = "Rename " + shortTarget;
  // The ren command takes the full short path first but only a bare name second, here quoted
  // because of its blanks.
  EXPECT_EQ(ReadParam(runOnce, value, ""), "command.com /c ren " + shortTarget + " \"Long Library Name.dll\"");
  EXPECT_TRUE(DeleteParam(runOnce, value));
}

// The NT family: the system's delayed-move list. The entries made here are taken out again so
// that the shared test prefix does not perform them.
class DelayedMoveTest : public FilesTest {
protected:
  const std::string session = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  std::vector<uint8_t> before;
  bool hadValue = false;
  // The raw bytes are kept because the list contains NULs, and the flag tells an absent value from
  // an empty one, so that TearDown can restore either state.
  void SetUp() override { hadValue = ReadParamBinary(session, "PendingFileRenameOperations", before); }
  void TearDown() override {
    if (hadValue)
      WriteParamRaw(session, "PendingFileRenameOperations", REG_MULTI_SZ, static_cast<uint32_t>(before.size()),
                    before.data());
    else
      DeleteParam(session, "PendingFileRenameOperations");
  }
  std::string Pending() { return ReadParam(session, "PendingFileRenameOperations", ""); }
};

TEST_F(DelayedMoveTest, SchedulesDeletionAndReplacement) {
  const std::string start = Pending();
  ReplaceAtRestart(dir / "missing.dll", dir / "target.dll");
  EXPECT_EQ(Pending(), start);  // a missing source does nothing

  const std::string src = dir.Write("gone.tmp", "x");
  DeleteAtRestart(src);
  // Any Wine start (wineboot) in this prefix would perform the list: check the entry only.
  std::string pending = Pending();
  // Looks for the path inside the list instead of comparing the whole, because the system puts a
  // prefix before each path and other entries may already be there.
  EXPECT_NE(pending.find(src), std::string::npos) << pending;
}

}  // namespace
}  // namespace ky
