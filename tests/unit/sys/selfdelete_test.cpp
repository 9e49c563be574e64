#include <gtest/gtest.h>

#include "sys/fileutils.h"
#include "sys/win.h"

namespace ky {
namespace {

// Copies the probe into a folder of its own, runs it, and waits for what it should remove.
bool RunProbe(bool removeFolder, bool linger, const std::string& folder, const std::string& exe) {
  CreateFolder(folder);
  std::string probe = ExtractFilePath(ProgramPath()) + "selfdelete_probe.exe";
  if (!CopyFileA(probe.c_str(), exe.c_str(), FALSE)) return false;
  std::string cmd = "\"" + exe + "\"" + (removeFolder ? " folder" : "") + (linger ? " linger" : "");
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) return false;
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  const std::string gone = removeFolder ? RemoveBackslash(folder) : exe;
  for (int i = 0; i < 200 && GetFileAttributesA(gone.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
  return true;
}

TEST(SelfDelete, ProgramAndOptionallyItsFolderVanish) {
  char buf[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, buf);
  const std::string base = NormalPath(buf) + UniqueName(buf, "sd", "", true) + "\\";
  // A program that runs on after starting the batch: the batch waits between its tries until
  // the program has ended.
  const struct {
    bool removeFolder, linger;
    const char* name;
  } cases[] = {{false, false, "without"}, {true, false, "with"}, {true, true, "lingering"}};
  for (const auto& c : cases) {
    const std::string folder = base + c.name + "\\";
    const std::string exe = folder + "probe.exe";
    ASSERT_TRUE(RunProbe(c.removeFolder, c.linger, folder, exe));
    EXPECT_FALSE(FileExists(exe)) << c.name;
    EXPECT_EQ(FolderExists(folder), !c.removeFolder) << c.name;
    // the batch file removes itself from the parent folder last
    bool batLeft = true;
    for (int i = 0; i < 200 && batLeft; ++i) {
      WIN32_FIND_DATAA fd;
      HANDLE h = FindFirstFileA((base + "*.bat").c_str(), &fd);
      batLeft = h != INVALID_HANDLE_VALUE;
      if (batLeft) {
        FindClose(h);
        Sleep(50);
      }
    }
    EXPECT_FALSE(batLeft) << c.name;
  }
  ClearFolder(base, "*.*", true, true);
}

}  // namespace
}  // namespace ky
