// The program entry: process-wide settings, the working folder, one driver run, and the end
// sequence that removes the folder, deletes a resumed copy and restarts Windows when asked.
#include <exception>
#include <string>

#include "driver/driver.h"
#include "driver/engine.h"
#include "driver/resume.h"
#include "driver/tempfolder.h"
#include "sys/syslibrary_win.h"
#include "sys/errors.h"
#include "sys/fileutils.h"
#include "model/database.h"
#include "sys/win.h"
#include "ui/msgbox.h"

namespace ky {

// ownsFolder: the working folder is this run's own (created here, or a resume folder that holds
// saved state). A folder named on the command line that holds none of the state files is never
// removed. Only the copy made for the resume deletes itself: a program started from elsewhere
// with "/resume:" stays.
static void EndSequence(TEngine& e, bool result, bool resumed, bool ownsFolder) {
  e.startupWork.Finish();  // nothing is made in the folder any more
  if (!e.stopFlag && ownsFolder && !e.workFolder.empty()) {
    try {
      ClearFolder(e.workFolder, "*.*", true, true);
    } catch (const EInOutError&) {
      // A folder still in use stays behind; nothing is reported.
    }
  }
  if (resumed && IsResumeCopy(ProgramPath())) {
    if (result && e.rebootNeeded)
      DeleteAtRestart(ProgramPath());
    else
      SelfDelete(false);
  }
  if (result && e.rebootNeeded) RestartSystem(false);
  if (!result && e.exitCode == 0) e.exitCode = -1;
}

static int Main() {
  // Libraries are never looked for beside the setup or in the current folder.
  RestrictLibrarySearch();
  const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS);
  // Dates and times are always written "mm/dd/yyyy" and "hh:mm:ss" by the engine's own
  // conversions (sys/datetime.h), whatever the user's locale.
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
  auto db = TkyMainDatabase::Create(nullptr);
  db->StoreReader = &e.Stores();
  const bool resumeFailed = resumed && !LoadRunState(e, db.get(), e.workFolder);
  if (resumeFailed) e.boxes.Error("Cannot resume installation.");
  const bool ownsFolder = !resumed || HoldsRunState(e.workFolder);

  if (!resumeFailed) {
    if (auto exe = e.commandLine.ExeName()) e.setupFile = *exe;
    if (!resumed) CreateWorkFolder(e);
    try {
      result = RunDriver(e, std::move(db));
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

  EndSequence(e, result, resumed, ownsFolder);
  if (showError) e.boxes.Error(errorMessage);
  SetErrorMode(previousMode);
  return e.exitCode;
}

}  // namespace ky

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return ky::Main(); }
