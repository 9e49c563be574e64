#include "driver/resume.h"

#include <cctype>

#include "driver/engine.h"
#include "driver/tempfolder.h"
#include "install/installactions.h"
#include "install/installlog.h"
#include "install/runstate.h"
#include "model/access.h"
#include "model/database.h"
#include "sys/dataprotect.h"
#include "sys/filecopy.h"
#include "sys/inicache.h"
#include "sys/fileutils.h"
#include "sys/paths.h"
#include "sys/process.h"
#include "sys/registry.h"
#include "ui/msgbox.h"

namespace ky {
namespace {

TRunStateObjects Objects(TEngine& e, TkyMainDatabase* db) {
  return {db, &e.Actions(), e.uninstallData.get(), e.featureActions.get()};
}

TSecretSeal UserSeal() { return {ProtectForUser, UnprotectForUser}; }

// The install log that so far exists only in the INI cache (the run's language) is written out
// when the suspended process ends: it and the folders it needs are recorded first, so that a
// resumed run that fails removes them with everything else.
void RecordPendingLog(TEngine& e) {
  TInstallActions& actions = e.Actions();
  const std::string log = e.installLog.Path();
  if (log.empty() || !e.ini.IsCached(log) || FileExists(log) || actions.FindFileAction(log)) return;
  actions.ForceFolders(ExtractFilePath(log), true, "");
  actions.AddFileAction(log, TkyFlags{TkyFlag::dont_log}, "", false);
}

}  // namespace

void SaveRunState(TEngine& e, TkyMainDatabase* db, TkyInstallState state, const std::string& data) {
  db->InstallState = state;
  db->InstallStateData = data;
  RecordPendingLog(e);
  WriteRunState(e.workFolder, Objects(e, db), UserSeal());
  e.stopFlag = true;
}

bool LoadRunState(TEngine& e, TkyMainDatabase* db, const std::string& folder) {
  if (!ReadRunState(NormalPath(folder), Objects(e, db), UserSeal())) return false;
  // A run is suspended only after its main package was prepared: a saved database without it
  // is damaged.
  return db->Packages->Count() > 0 && db->Packages->Item(0)->Main;
}

bool HoldsRunState(const std::string& folder) {
  for (const char* name : kRunStateFiles)
    if (FileExists(NormalPath(folder) + name)) return true;
  return false;
}

std::string ResumeCommandLine(const std::string& copy, const std::string& workFolder, const std::string& setupFile) {
  return "\"" + copy + "\" /resume:\"" + RemoveBackslash(workFolder) + "\" /exename:\"" + setupFile + "\"";
}

bool FinishRun(TEngine& e) {
  e.Actions().ScheduleReplacements();
  if (!e.stopFlag) return true;
  const std::string folder = UserTempFolder();
  const std::string copy = folder + UniqueName(folder, "ky", ".exe", true);
  CreateFolder(folder);
  // The name is unique under the key it is written to, so no other pending resume is replaced.
  // A registration that cannot be written fails like the copy: nothing would ever resume.
  if (CopyFile(e.workFolder + "Resume.exe", copy) &&
      WriteParamString(kRunOnceKey, MakeUniqueParamName(kRunOnceKey, "ky"),
                       ResumeCommandLine(copy, e.workFolder, e.setupFile)))
    return true;
  DeleteFile(copy);  // a partly written copy
  e.boxes.ErrorWithCaption("Error", "Cannot prepare for resuming.");
  return false;
}

bool IsResumeCopy(const std::string& program) {
  if (!SameText(ExtractFilePath(program), UserTempFolder())) return false;
  const std::string name = ExtractFileName(program);
  if (name.size() != 12 || !SameText(name.substr(0, 2), "ky") || !SameText(name.substr(8), ".exe")) return false;
  for (size_t i = 2; i < 8; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

void OnQueryEndSession(TEngine& e, TkyMainDatabase* db) {
  if (!db || e.endSessionStop || e.resuming || db->InstallState == isUnknown) return;
  if (GetVariableBool(db, "NoReboot", false)) return;
  SaveRunState(e, db, db->InstallState, db->InstallStateData);
  e.endSessionStop = true;
  StopWaitingForPrograms();
  SetVariableBool(db, "Reboot", true);
}

}  // namespace ky
