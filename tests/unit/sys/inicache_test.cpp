/*
 * Checks when entries written through the INI cache reach the disk and which object serves a file.
 * Changes stay in a cached object until it is released, flushed by an empty write, or the cache
 * itself ends, so tests release before they compare the bytes on disk. Further tests cover opening
 * failures, a separate process, two caches side by side and two threads on one cache.
 */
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
  // Declared after dir, so it is destroyed first and can still write into the scratch folder.
  // TearDown releases the objects even earlier.
  TIniCache ini;
  void TearDown() override { ini.ReleaseAll(); }
};

TEST_F(IniCacheTest, ChangesReachTheDiskOnRelease) {
  const std::string file = dir / "sub\\folder\\setup.ini";  // the folder is created on writing
  EXPECT_TRUE(ini.WriteString(file, "Main", "Key", "Value"));
  EXPECT_TRUE(ini.WriteString(file, "Main", "Other", "2"));
  // Both writes have changed the object in memory only. The read below finds the unsaved entry,
  // and ignores the letter case of section and key.
  EXPECT_FALSE(FileExists(file));
  EXPECT_EQ(ini.ReadString(file, "main", "key", ""), "Value");
  ini.Release(file);
  EXPECT_FALSE(ini.IsCached(file));
  EXPECT_EQ(dir.Read("sub\\folder\\setup.ini"), "[Main]\r\nKey=Value\r\nOther=2\r\n\r\n");

  // An empty key, section and value writes the file out at once.
  ini.WriteString(file, "Main", "Third", "3");
  ini.WriteString(file, "", "", "");
  EXPECT_EQ(dir.Read("sub\\folder\\setup.ini"), "[Main]\r\nKey=Value\r\nOther=2\r\nThird=3\r\n\r\n");
  // Flushing keeps the object in the cache, unlike Release.
  EXPECT_TRUE(ini.IsCached(file));
}

TEST_F(IniCacheTest, OperationsThroughTheCache) {
  const std::string file = dir.Write("ops.ini", "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
  // The three list readers treat earlier content differently: ReadSections replaces it, ReadKeys
  // appends to it, and ReadSectionValues puts the section's lines ahead of it.
  StringList list{"stale"};
  ini.ReadSections(file, list);
  EXPECT_EQ(list, (StringList{"A", "B"}));
  list = {"first"};
  ini.ReadKeys(file, "a", list);
  EXPECT_EQ(list, (StringList{"first", "x", "y"}));
  list = {"w=0"};
  ini.ReadSectionValues(file, "A", list);
  EXPECT_EQ(list, (StringList{"x=1", "y=2", "w=0"}));
  ini.DeleteKey(file, "A", "x");
  ini.EraseSection(file, "B");
  ini.ReleaseAll();
  EXPECT_EQ(dir.Read("ops.ini"), "[A]\r\ny=2\r\n\r\n");
}

TEST_F(IniCacheTest, ReadOnlyObjectIsReplacedOnTheFirstWrite) {
  const std::string file = dir.Write("ro.ini", "; kept only while nothing changes\r\n[S]\r\nold=1\r\n");
  EXPECT_EQ(ini.ReadString(file, "S", "old", ""), "1");
  TztIniFile* reader = ini.Open(file, true);
  ASSERT_TRUE(reader->ReadOnly());
  EXPECT_EQ(ini.Open(file, true), reader);  // reads share the object

  // Changed on disk meanwhile: the writable object loads the file again.
  dir.Write("ro.ini", "[S]\r\nold=1\r\nother=2\r\n");
  ini.WriteString(file, "S", "new", "3");
  // The write replaced the object that reader points to, so the test fetches a new pointer and
  // leaves the old one alone.
  TztIniFile* writer = ini.Open(file, false);
  EXPECT_FALSE(writer->ReadOnly());
  EXPECT_EQ(ini.Open(file, true), writer);  // a writable object also serves reads
  EXPECT_EQ(ini.ReadString(file, "S", "other", ""), "2");
  ini.Release(file);
  EXPECT_EQ(dir.Read("ro.ini"), "[S]\r\nold=1\r\nother=2\r\nnew=3\r\n\r\n");
}

TEST_F(IniCacheTest, CacheKeyIsTheNameAsPassed) {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  const std::string bare = "kyunittest-cache.ini";
  // Both names lead to the same file but differ as text, so the cache holds two objects and
  // releasing one leaves the other.
  const std::string full = NormalPath(windows) + bare;
  TztIniFile* a = ini.Open(bare, true);
  TztIniFile* b = ini.Open(full, true);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->FileName(), b->FileName());  // the bare name lives in the Windows folder
  EXPECT_EQ(ini.Open("KYUNITTEST-CACHE.INI", true), a);  // letter case does not matter
  ini.Release(bare);
  EXPECT_FALSE(ini.IsCached(bare));
  EXPECT_TRUE(ini.IsCached(full));
  EXPECT_FALSE(FileExists(full));  // read-only objects never create files
}

TEST_F(IniCacheTest, AppendModeAddsLines) {
  const std::string file = dir.Write("install.log", "[Files]\r\nk=1\r\n");
  TztIniFile* log = ini.Open(file, false);
  log->AppendMode = true;
  // Append mode adds "k=2" without looking for the existing "k=1", and reads answer the default.
  // Once the mode is off, the first of the two lines counts, which is why "1" is read below.
  ini.WriteString(file, "Files", "k", "2");
  EXPECT_EQ(ini.ReadString(file, "Files", "k", "none"), "none");
  log->AppendMode = false;
  EXPECT_EQ(ini.ReadString(file, "Files", "k", "none"), "1");
  ini.Release(file);
  EXPECT_EQ(dir.Read("install.log"), "[Files]\r\nk=1\r\nk=2\r\n\r\n");
}

TEST_F(IniCacheTest, WritableObjectHoldsTheFile) {
  const std::string file = dir.Write("held.ini", "[S]\r\nk=1\r\n");
  ini.WriteString(file, "S", "k", "2");
  // Sharing for writing must be granted here because the cache's own handle has write access;
  // without it even this reader would be refused.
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
  // The failure shows at the write itself and not later at the release. No object stays behind in
  // the cache, so the read after lock.reset() opens the file afresh.
  EXPECT_THROW(ini.WriteString(file, "S", "k", "2"), EInOutError);
  EXPECT_FALSE(ini.IsCached(file));
  EXPECT_THROW(ini.ReadString(file, "S", "k", ""), EInOutError);
  lock.reset();
  EXPECT_EQ(ini.ReadString(file, "S", "k", ""), "1");
  ini.Release(file);

  // The same failure through the test seam.
  FaultPlan plan;
  plan.FailOn(FaultPoint::IniFileOpen, file);
  EXPECT_THROW(ini.WriteString(file, "S", "k", "2"), EInOutError);
  EXPECT_FALSE(ini.IsCached(file));
}

TEST_F(IniCacheTest, EngineSettingsKeepQuotes) {
  const std::string file = dir.Write("q.ini", "[S]\r\nk=\"v\"\r\n");
  ini.Settings.StripQuotes = false;
  EXPECT_EQ(ini.ReadString(file, "S", "k", ""), "\"v\"");
  // Releasing makes the next read load the file again, now with the changed setting.
  ini.Release(file);
  ini.Settings.StripQuotes = true;
  EXPECT_EQ(ini.ReadString(file, "S", "k", ""), "v");
}

TEST_F(IniCacheTest, TheEndOfTheCacheWritesItsFiles) {
  const std::string file = dir / "exit.ini";
  // The probe must lie beside the test program. Both paths are quoted because they may contain
  // spaces.
  std::string cmd = "\"" + ExtractFilePath(ProgramPath()) + "ini_exit_probe.exe\" \"" + file + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // The wrappers own both handles, so these are closed even when an assertion leaves the test
  // early.
  WinHandle process(pi.hProcess), thread(pi.hThread);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(dir.Read("exit.ini"), "[Exit]\r\nWritten=at the end\r\n\r\n");
}

TEST_F(IniCacheTest, TwoCachesKeepTheirOwnObjects) {
  // Two engines in one process: neither sees the other's unsaved entries, and neither's
  // discard or release touches the other's objects.
  const std::string file = dir.Write("two.ini", "[S]\r\nk=disk\r\n");
  TIniCache other;
  ini.WriteString(file, "S", "k", "first");
  // The other cache loads the file while the first one holds it for writing, which works because
  // that handle shares reading. It sees "disk" since "first" is not saved yet.
  EXPECT_EQ(other.ReadString(file, "S", "k", ""), "disk");
  EXPECT_FALSE(other.IsCached(dir / "missing.ini"));
  other.Discard(file);
  other.ReleaseAll();
  EXPECT_TRUE(ini.IsCached(file));
  EXPECT_EQ(ini.ReadString(file, "S", "k", ""), "first");
  ini.Release(file);
  EXPECT_EQ(dir.Read("two.ini"), "[S]\r\nk=first\r\n\r\n");
}

TEST_F(IniCacheTest, ThreadsShareTheCacheSafely) {
  // The install log is written by a worker while the main thread answers plug-in commands.
  const std::string file = dir / "shared.log";
  constexpr int kEach = 2000;
  // Each thread fills its own section, so the counts at the end do not depend on how the writes
  // interleave.
  auto writer = [&](const char* section) {
    for (int i = 0; i < kEach; ++i) ini.WriteString(file, section, "k" + std::to_string(i), "v");
  };
  std::thread worker(writer, "Worker");
  writer("Main");
  // These reads may overlap with the worker's writes. The answers are not checked, as k0 may not
  // be there yet.
  for (int i = 0; i < kEach; ++i) ini.ReadString(file, "Worker", "k0", "");
  worker.join();
  // Released after the join, so that the keys counted below are loaded from the written file. A
  // lost write would leave fewer than 2000.
  ini.Release(file);
  for (const char* section : {"Worker", "Main"}) {
    StringList keys;
    ini.ReadKeys(file, section, keys);
    EXPECT_EQ(keys.size(), static_cast<size_t>(kEach)) << section;
  }
}

}  // namespace
}  // namespace ky
