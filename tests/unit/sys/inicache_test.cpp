#include "sys/inicache.h"

#include <gtest/gtest.h>

#include <thread>

#include "scratch.h"
#include "sys/errors.h"
#include "sys/faults.h"
#include "sys/handles.h"

namespace ky {
namespace {

class IniCacheTest : public ::testing::Test {
protected:
  test::ScratchFolder dir;
  void TearDown() override { IniReleaseAll(); }
};

TEST_F(IniCacheTest, ChangesReachTheDiskOnRelease) {
  const std::string file = dir / "sub\\folder\\setup.ini";  // the folder is created on writing
  EXPECT_TRUE(IniWriteString(file, "Main", "Key", "Value"));
  EXPECT_TRUE(IniWriteString(file, "Main", "Other", "2"));
  EXPECT_FALSE(FileExists(file));
  EXPECT_EQ(IniReadString(file, "main", "key", ""), "Value");
  IniRelease(file);
  EXPECT_FALSE(IniIsCached(file));
  EXPECT_EQ(dir.Read("sub\\folder\\setup.ini"), "[Main]\r\nKey=Value\r\nOther=2\r\n\r\n");

  // An empty key, section and value writes the file out at once.
  IniWriteString(file, "Main", "Third", "3");
  IniWriteString(file, "", "", "");
  EXPECT_EQ(dir.Read("sub\\folder\\setup.ini"), "[Main]\r\nKey=Value\r\nOther=2\r\nThird=3\r\n\r\n");
  EXPECT_TRUE(IniIsCached(file));
}

TEST_F(IniCacheTest, OperationsThroughTheCache) {
  const std::string file = dir.Write("ops.ini", "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
  StringList list{"stale"};
  IniReadSections(file, list);
  EXPECT_EQ(list, (StringList{"A", "B"}));
  list = {"first"};
  IniReadKeys(file, "a", list);
  EXPECT_EQ(list, (StringList{"first", "x", "y"}));
  list = {"w=0"};
  IniReadSectionValues(file, "A", list);
  EXPECT_EQ(list, (StringList{"x=1", "y=2", "w=0"}));
  IniDeleteKey(file, "A", "x");
  IniEraseSection(file, "B");
  IniReleaseAll();
  EXPECT_EQ(dir.Read("ops.ini"), "[A]\r\ny=2\r\n\r\n");
}

TEST_F(IniCacheTest, ReadOnlyObjectIsReplacedOnTheFirstWrite) {
  const std::string file = dir.Write("ro.ini", "; kept only while nothing changes\r\n[S]\r\nold=1\r\n");
  EXPECT_EQ(IniReadString(file, "S", "old", ""), "1");
  TztIniFile* reader = IniOpen(file, true);
  ASSERT_TRUE(reader->ReadOnly());
  EXPECT_EQ(IniOpen(file, true), reader);  // reads share the object

  // Changed on disk meanwhile: the writable object loads the file again.
  dir.Write("ro.ini", "[S]\r\nold=1\r\nother=2\r\n");
  IniWriteString(file, "S", "new", "3");
  TztIniFile* writer = IniOpen(file, false);
  EXPECT_FALSE(writer->ReadOnly());
  EXPECT_EQ(IniOpen(file, true), writer);  // a writable object also serves reads
  EXPECT_EQ(IniReadString(file, "S", "other", ""), "2");
  IniRelease(file);
  EXPECT_EQ(dir.Read("ro.ini"), "[S]\r\nold=1\r\nother=2\r\nnew=3\r\n\r\n");
}

TEST_F(IniCacheTest, CacheKeyIsTheNameAsPassed) {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  const std::string bare = "kyunittest-cache.ini";
  const std::string full = NormalPath(windows) + bare;
  TztIniFile* a = IniOpen(bare, true);
  TztIniFile* b = IniOpen(full, true);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->FileName(), b->FileName());  // the bare name lives in the Windows folder
  EXPECT_EQ(IniOpen("KYUNITTEST-CACHE.INI", true), a);  // letter case does not matter
  IniRelease(bare);
  EXPECT_FALSE(IniIsCached(bare));
  EXPECT_TRUE(IniIsCached(full));
  EXPECT_FALSE(FileExists(full));  // read-only objects never create files
}

TEST_F(IniCacheTest, AppendModeAddsLines) {
  const std::string file = dir.Write("install.log", "[Files]\r\nk=1\r\n");
  TztIniFile* log = IniOpen(file, false);
  log->AppendMode = true;
  IniWriteString(file, "Files", "k", "2");
  EXPECT_EQ(IniReadString(file, "Files", "k", "none"), "none");
  log->AppendMode = false;
  EXPECT_EQ(IniReadString(file, "Files", "k", "none"), "1");
  IniRelease(file);
  EXPECT_EQ(dir.Read("install.log"), "[Files]\r\nk=1\r\nk=2\r\n\r\n");
}

TEST_F(IniCacheTest, WritableObjectHoldsTheFile) {
  const std::string file = dir.Write("held.ini", "[S]\r\nk=1\r\n");
  IniWriteString(file, "S", "k", "2");
  WinHandle reader(CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr));
  EXPECT_TRUE(reader.valid());  // others may read
  WinHandle writer(CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(writer.valid());  // not write
}

TEST_F(IniCacheTest, FileThatCannotBeOpened) {
  const std::string file = dir.Write("locked.ini", "[S]\r\nk=1\r\n");
  WinHandle lock(CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(lock.valid());
  EXPECT_THROW(IniWriteString(file, "S", "k", "2"), EInOutError);
  EXPECT_FALSE(IniIsCached(file));
  EXPECT_THROW(IniReadString(file, "S", "k", ""), EInOutError);
  lock.reset();
  EXPECT_EQ(IniReadString(file, "S", "k", ""), "1");
  IniRelease(file);

  // The same failure through the test seam.
  FaultPlan plan;
  plan.FailOn(FaultPoint::IniFileOpen, file);
  EXPECT_THROW(IniWriteString(file, "S", "k", "2"), EInOutError);
  EXPECT_FALSE(IniIsCached(file));
}

TEST_F(IniCacheTest, EngineSettingsKeepQuotes) {
  const std::string file = dir.Write("q.ini", "[S]\r\nk=\"v\"\r\n");
  IniDefaults().StripQuotes = false;
  EXPECT_EQ(IniReadString(file, "S", "k", ""), "\"v\"");
  IniRelease(file);
  IniDefaults().StripQuotes = true;
  EXPECT_EQ(IniReadString(file, "S", "k", ""), "v");
}

TEST_F(IniCacheTest, ProcessEndWritesTheCache) {
  const std::string file = dir / "exit.ini";
  std::string cmd = "\"" + ExtractFilePath(ProgramPath()) + "ini_exit_probe.exe\" \"" + file + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  WinHandle process(pi.hProcess), thread(pi.hThread);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(dir.Read("exit.ini"), "[Exit]\r\nWritten=at the end\r\n\r\n");
}

TEST_F(IniCacheTest, ThreadsShareTheCacheSafely) {
  // The install log is written by a worker while the main thread answers plug-in commands.
  const std::string file = dir / "shared.log";
  constexpr int kEach = 2000;
  auto writer = [&](const char* section) {
    for (int i = 0; i < kEach; ++i) IniWriteString(file, section, "k" + std::to_string(i), "v");
  };
  std::thread worker(writer, "Worker");
  writer("Main");
  for (int i = 0; i < kEach; ++i) IniReadString(file, "Worker", "k0", "");
  worker.join();
  IniRelease(file);
  for (const char* section : {"Worker", "Main"}) {
    StringList keys;
    IniReadKeys(file, section, keys);
    EXPECT_EQ(keys.size(), static_cast<size_t>(kEach)) << section;
  }
}

}  // namespace
}  // namespace ky
