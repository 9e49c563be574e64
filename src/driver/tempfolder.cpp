/*
 * Chooses the temporary folder and sets up a run's working folder below it. CreateWorkFolder must
 * come first, since it starts the thread whose subfolder paths TakeWorkSubfolders waits for and
 * copies.
 */
#include "driver/tempfolder.h"

#include "driver/engine.h"
#include "sys/fileutils.h"
#include "sys/sysinfo.h"
#include "sys/win.h"

namespace ky {

std::string UserTempFolder() {
  char buf[MAX_PATH + 1] = {};
  DWORD n = GetTempPathA(MAX_PATH, buf);
  // For a buffer that is too small the call returns the length needed, not the length copied, so
  // such a value must not be used to read buf.
  std::string temp = NormalPath(std::string(buf, n > MAX_PATH ? 0 : n));
  char cur[MAX_PATH + 1] = {};
  DWORD m = GetCurrentDirectoryA(MAX_PATH, cur);
  std::string current = NormalPath(std::string(cur, m > MAX_PATH ? 0 : m));
  if (SameText(temp, current)) {
    if (IsWin9x()) {
      char win[MAX_PATH + 1] = {};
      UINT w = GetWindowsDirectoryA(win, MAX_PATH);
      temp = RemoveBackslash(std::string(win, w)) + "\\Temp\\";
    } else {
      temp = "C:\\Temp\\";
    }
  }
  return temp;
}

void CreateWorkFolder(TEngine& e) {
  const std::string base = UserTempFolder();
  e.workFolder = NormalPath(base + UniqueName(base, "", "", true));
  CreateFolder(e.workFolder);
  e.startupWork.Start(e.workFolder);  // the subfolders
}

void TakeWorkSubfolders(TEngine& e) {
  e.startupWork.WaitForSubfolders();
  e.tempFontsPath = e.startupWork.fontsPath;
  e.tempGACPath = e.startupWork.gacPath;
  e.tempBackupPath = e.startupWork.backupPath;
}

}  // namespace ky
