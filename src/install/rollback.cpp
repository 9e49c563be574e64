#include "install/rollback.h"

#include <vector>

#include "install/installactions.h"
#include "install/installlog.h"
#include "install/installsystem.h"
#include "model/access.h"
#include "model/database.h"
#include "sys/paths.h"

namespace ky {

std::string ProductUninstallKey(const std::string& root, const std::string& appID) {
  if (appID.empty()) return std::string();
  return root + kUninstallKeyPath + appID;
}

namespace {

// Hides the status text when the rollback ends, also through an exception.
class StatusGuard {
public:
  explicit StatusGuard(const TRollbackEvents& events) : events_(events) {}
  ~StatusGuard() {
    if (events_.HideStatus) events_.HideStatus();
  }
  StatusGuard(const StatusGuard&) = delete;
  StatusGuard& operator=(const StatusGuard&) = delete;

private:
  const TRollbackEvents& events_;
};

}  // namespace

bool RollbackFailedRun(TkyMainDatabase* db, TInstallActions& actions, bool rollbackAllowed,
                       const TRollbackEvents& events) {
  SetVariableBool(db, "Reboot", false);
  if (!rollbackAllowed) return false;
  TInstallSystem& sys = actions.System();
  StatusGuard guard(events);
  // Entries written into the install log before the installation recorded the log file (the
  // language of the run) exist only in the INI cache; writing the cache out creates the file
  // and its folders, which the rollback then removes again.
  const std::string logPath = actions.InstallLog().Path();
  std::vector<std::string> missingFolders;
  const bool logUnrecorded = !logPath.empty() && !actions.FindFileAction(logPath) && !sys.FileExists(logPath);
  if (logUnrecorded)
    for (std::string f = RemoveBackslash(ExtractFilePath(logPath)); f.size() >= 3 && !sys.FolderExists(f);
         f = RemoveBackslash(ExtractFilePath(f)))
      missingFolders.push_back(f);
  sys.IniReleaseAll();
  const int32_t mode = GetVariableInt(db, "InstallMode", 0);
  int32_t answer = 0;
  if (mode != 1) {
    if (events.ShowStatus) events.ShowStatus();
    if (events.SendRollback) answer = events.SendRollback();
  }
  if (answer != 0) return false;
  // What EV_ROLLBACK wrote to the log goes with the rest of the run's changes.
  if (!logPath.empty()) sys.IniDiscard(logPath);
  // The unrecorded log goes first, so that the folders the installation created (and the
  // log was written into) are empty when their actions are undone.
  if (logUnrecorded) sys.DeleteFile(logPath);
  actions.Rollback();
  if (logUnrecorded)
    for (const std::string& f : missingFolders) sys.RemoveEmptyFolder(f);
  // Not the entry of a product that was installed before the run (another version installing
  // over it): the rollback gave its values back, and the product stays maintainable.
  if (mode == 0 && !GetVariableBool(db, "AppInstalled", false)) {
    const std::string appID = GetVariable(db, "AppID", "App");
    for (const char* root : {"HKLM", "HKCU"}) {
      const std::string key = ProductUninstallKey(root, appID);
      if (!key.empty() && sys.KeyExists(key)) sys.DeleteKey(key, true);
    }
  }
  return true;
}

}  // namespace ky
