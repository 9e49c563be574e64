#include "driver/driver.h"

#include <string>

#include "driver/engine.h"
#include "driver/mainpackage.h"
#include "driver/mainwnd.h"
#include "driver/resource.h"
#include "sys/fileutils.h"
#include "sys/handles.h"
#include "sys/inicache.h"
#include "sys/sysinfo.h"
#include "sys/win.h"
#include "ui/msgbox.h"

namespace ky {
namespace {

// What one run holds between its phases.
struct Run {
  bool result = false;
  bool started = false;          // EV_START was sent: EV_FINISH is owed
  bool rollbackAllowed = false;
  std::string savedCurrentFolder;
  WinHandle instanceMutex;
  ModuleHandle sfcLibrary;
  void* sfcIsFileProtected = nullptr;
};

// Phase 1. False means leave: nothing was loaded, the end phase does not run.
bool SetUp(Run& run) {
  EngineState& e = Engine();
  if (e.setupFile.empty()) e.setupFile = ProgramPath();
  SetMessageBoxExtraStyle(MB_SETFOREGROUND);
  e.mainIcon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
  e.mainWindow = CreateMainWindow(e.mainIcon);
  if (!e.mainWindow) {
    ErrorBox("Can't create main window!");
    return false;
  }
  SetMessageBoxOwner(e.mainWindow);

  const std::string unpackPath = e.workFolder + "unpack.dll";
  const std::string comregcPath = e.workFolder + "comregc.exe";
  if (!e.resuming) {
    HMODULE self = GetModuleHandleA(nullptr);
    if (!ExtractResourceFile(self, "UNPACK", kResourceRawData, nullptr, unpackPath)) {
      ErrorBox("Can't extract unpack.dll");
      return false;
    }
    if (GetSystemInfo().is64 && !ExtractResourceFile(self, "COMREGC", kResourceRawData, nullptr, comregcPath)) {
      ErrorBox("Can't extract comregc.exe");
      return false;
    }
  }

  char cur[MAX_PATH + 1] = {};
  DWORD n = GetCurrentDirectoryA(MAX_PATH, cur);
  run.savedCurrentFolder.assign(cur, n > MAX_PATH ? 0 : n);
  SetCurrentDirectoryA(RemoveBackslash(ExtractFilePath(e.setupFile)).c_str());

  const SystemInfo& sys = GetSystemInfo();
  if (sys.major > 4 || sys.kind == OsKind::WinMe) {
    run.sfcLibrary.reset(LoadLibraryA("sfc.dll"));
    if (run.sfcLibrary)
      run.sfcIsFileProtected = reinterpret_cast<void*>(GetProcAddress(run.sfcLibrary.get(), "SfcIsFileProtected"));
  }
  return true;
}

// Phase 2: the main package and the main database. False means stop.
bool MainPackage(Run&) {
  if (Engine().resuming) return true;  // a resumed run has them from its saved state
  if (!OpenMainPackage()) return false;
  if (!PrepareMainPackage()) {
    ErrorBox("Cannot prepare main package.\rProbably corrupted package, incorrect TMP/TEMP variables or there is "
             "no execute permission for temporary folder.");
    return false;
  }
  // Reading the package and main databases, and the variable overrides, come with the model.
  return false;
}

// Phases 3 to 8 need the model, the plug-in host and the installation engine; a run that
// reaches them ends here unsuccessfully.
bool ModeToInstallation(Run&) { return false; }

// Phase 9: always runs once the set-up is done.
void End(Run& run) {
  EngineState& e = Engine();
  if (!run.result) e.stopFlag = false;
  e.rebootNeeded = false;  // from the project's "Reboot" and "NoReboot" once the model exists

  if (!run.savedCurrentFolder.empty()) SetCurrentDirectoryA(run.savedCurrentFolder.c_str());
  run.instanceMutex.reset();
  run.sfcIsFileProtected = nullptr;
  run.sfcLibrary.reset();
  IniReleaseAll();
  SetMessageBoxOwner(nullptr);
  DestroyMainWindow(e.mainWindow);
  e.mainWindow = nullptr;
  if (e.mainIcon) DestroyIcon(static_cast<HICON>(e.mainIcon));
  e.mainIcon = nullptr;
}

}  // namespace

bool RunDriver() {
  Run run;
  if (!SetUp(run)) return false;
  try {
    if (MainPackage(run)) ModeToInstallation(run);
  } catch (...) {
    End(run);
    throw;
  }
  End(run);
  return run.result;
}

}  // namespace ky
