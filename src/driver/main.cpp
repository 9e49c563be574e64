// The program entry: process-wide settings, the working folder, one driver run, and the end
// sequence that removes the folder, deletes a resumed copy and restarts Windows when asked.
#include <exception>
#include <string>

#include "driver/driver.h"
#include "driver/engine.h"
#include "driver/runstate.h"
#include "driver/tempfolder.h"
#include "sys/errors.h"
#include "sys/fileutils.h"
#include "sys/handles.h"
#include "sys/inicache.h"
#include "sys/win.h"
#include "ui/msgbox.h"

#include <commctrl.h>

namespace ky {

// ownsFolder: the working folder is this run's own (created here, or a resume folder whose
// saved state was loaded). A folder named on the command line that holds no saved state is
// never removed, and the program that was started with it is not deleted.
static void EndSequence(TEngine& e, bool result, bool resumed, bool ownsFolder) {
  if (!e.stopFlag && ownsFolder && !e.workFolder.empty()) {
    try {
      ClearFolder(e.workFolder, "*.*", true, true);
    } catch (const EInOutError&) {
      // A folder still in use stays behind; nothing is reported.
    }
  }
  if (resumed && ownsFolder) {
    if (result && e.rebootNeeded)
      DeleteAtRestart(ProgramPath());
    else
      SelfDelete(false);
  }
  if (result && e.rebootNeeded) RestartSystem(false);
  if (!result && e.exitCode == 0) e.exitCode = -1;
}

static int Main() {
  const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS);
  InitCommonControls();
  // Dates and times are always written "mm/dd/yyyy" and "hh:mm:ss" by the engine's own
  // conversions (sys/datetime.h), whatever the user's locale.
  IniDefaults().StripQuotes = false;
  // COM for the main thread, for the whole run (the plug-ins' dialogs use the shell).
  const ComScope com;

  TEngine e;
  e.commandLine = CommandLine::Parse(GetCommandLineA());
  bool result = false;
  bool resumed = false;
  std::string errorMessage;
  bool showError = false;

  if (auto folder = e.commandLine.ResumeFolder()) {
    e.resuming = resumed = true;
    e.workFolder = *folder;
  }
  bool resumeFailed = resumed && !LoadRunState(e.workFolder);
  if (resumeFailed) ErrorBox("Cannot resume installation.");

  if (!resumeFailed) {
    if (auto exe = e.commandLine.ExeName()) e.setupFile = *exe;
    if (!resumed) CreateWorkFolder(e);
    try {
      result = RunDriver(e);
    } catch (const EAbort&) {
      result = false;
    } catch (const std::exception& ex) {
      result = false;
      errorMessage = ex.what();
      showError = true;
    } catch (...) {
      result = false;
      errorMessage = "Unknown error";
      showError = true;
    }
  }

  EndSequence(e, result, resumed, !resumeFailed);
  if (showError) ErrorBox(errorMessage);
  SetErrorMode(previousMode);
  return e.exitCode;
}

}  // namespace ky

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return ky::Main(); }
