#include "install/installation.h"

#include "install/changes.h"
#include "install/filestep.h"
#include "install/installlog.h"
#include "install/installrun.h"
#include "install/regservers.h"
#include "model/access.h"
#include "model/database.h"
#include "package/password.h"
#include "sys/fileinfo.h"
#include "sys/filequery.h"
#include "sys/paths.h"

namespace ky {

namespace {

// Pass event n around a pass: a plug-in may skip it (the pass then counts as done).
template <class F>
bool PassEvent(TInstallRun& run, int32_t code, F&& pass) {
  if (run.Events.BeforeProcessItems(code) != 0) return true;
  const bool ok = pass();
  run.Events.AfterProcessItems(code);
  return ok;
}

bool NotBuilt(TInstallRun& run, const std::string& what) {
  run.Events.ErrorWithCaption("The installation of " + what + " is not part of this build.");
  return false;
}

bool AnyComponentHas(TInstallRun& run, int (*count)(TkyComponent*)) {
  for (int i = 0; i < run.Db->Components->Count(); ++i)
    if (count(run.Db->Components->Item(i)) > 0) return true;
  return false;
}

bool HasRunApps(TInstallRun& run, TkyWhenStart when) {
  for (int i = 0; i < run.Db->Components->Count(); ++i) {
    TkyComponent* c = run.Db->Components->Item(i);
    for (int k = 0; k < c->RunApps->Count(); ++k)
      if (c->RunApps->ItemAs<TkyRunApp>(k)->WhenStart == when) return true;
  }
  return false;
}

bool HasEnvVars(TInstallRun& run) {
  for (int i = 0; i < run.Db->Variables->Count(); ++i)
    if (run.Db->Variables->ItemAs<TkyVariable>(i)->VarType == vtEnvVar) return true;
  return false;
}

bool RunApps(TInstallRun& run, const TInstallationPasses& passes, TkyWhenStart when) {
  return PassEvent(run, 6, [&] {
    if (passes.RunAppsPass) return passes.RunAppsPass(run, when);
    return !HasRunApps(run, when) || NotBuilt(run, "programs to run");
  });
}

bool ItemPass(TInstallRun& run, int32_t code, const std::function<bool(TInstallRun&)>& pass, bool needed,
              const char* what) {
  return PassEvent(run, code, [&] {
    if (pass) return pass(run);
    return !needed || NotBuilt(run, what);
  });
}

}  // namespace

uint64_t FreeSpaceForFolder(const std::string& folder) {
  std::string f = RemoveBackslash(folder);
  while (f.size() > 2 && !FolderExists(f)) {
    const std::string parent = RemoveBackslash(ExtractFilePath(f));
    if (parent == f) break;
    f = parent;
  }
  return FreeSpaceKB(f.size() == 2 ? f + "\\" : f);
}

bool RunInstallation(TInstallRun& run, const TInstallationPasses& passes) {
  TkyMainDatabase* db = run.Db;
  TInstallChanges changes(*run.Actions);
  run.SetAbort(false);
  bool success = true;
  bool resuming = run.Resuming && *run.Resuming;
  auto endResuming = [&] {
    resuming = false;
    if (run.Resuming) *run.Resuming = false;
  };

  const std::string hash = GetVariable(db, "PswCheckHash", "");
  if (!hash.empty() && !CheckPassword(hash, db->Password)) {
    run.Events.ErrorWithCaption("Incorrect password has been specified!");
    return false;
  }
  const std::string installFolder = NormalPath(GetVariable(db, "InstallPath", "%Windows%"));
  const std::string uninstallFolder = NormalPath(GetVariable(db, "UninstallPath", "%InstallPath%"));
  if (static_cast<uint64_t>(RequiredSize(db) < 0 ? 0 : RequiredSize(db)) >= FreeSpaceForFolder(installFolder)) {
    run.Events.ErrorWithCaption(run.String(4));
    return false;
  }
  const bool wantUninstall = GetVariableBool(db, "Uninstall", false);
  const std::string logPath = InstallationLogPath(db);
  const std::string driverLog = run.Log->Path();
  if (!resuming && wantUninstall && !driverLog.empty() && !SameText(driverLog, logPath) && !FileExists(driverLog)) {
    // The driver wrote the run's language before the uninstall folder was known: it belongs
    // in the log the uninstaller reads, not in a stray file in the install folder.
    const std::string language = run.Log->ReadEntry("InstallLanguage", "LangID", "");
    changes.DiscardIniChanges(driverLog);
    run.Log->SetPath(logPath);
    if (!language.empty()) run.Log->WriteEntry("InstallLanguage", "LangID", language);
  }
  run.Log->SetPath(logPath);
  // Without uninstall data no log is written: the driver's language entry is dropped before a
  // pass writes the INI cache out.
  if (!wantUninstall) {
    changes.DiscardIniChanges(logPath);
    if (!driverLog.empty()) changes.DiscardIniChanges(driverLog);
  }
  // A log that nothing records and that is not on the disk yet holds only this run's entries.
  const bool newUnrecordedLog = !wantUninstall && !FileExists(logPath) && !run.Actions->FindFileAction(logPath);
  if (!resuming && wantUninstall) {
    changes.CreateFolder(ExtractFilePath(logPath), true, "");
    run.Actions->AddFileAction(logPath, TkyFlags{TkyFlag::dont_log}, "", false);
  }
  if (wantUninstall) {
    run.Log->EnableLog();
    if (!resuming) {
      run.Log->LogString("AppID", GetVariable(db, "AppID", ""));
      run.Log->LogString("AdminRights", GetVariable(db, "AdminRights", ""));
    }
  }

  // From here on every path ends at the end below.
  do {
    if (!resuming || db->InstallState == isRunAppBeforeInstall) {
      db->InstallState = isUnknown;
      endResuming();
      success = RunApps(run, passes, TkyWhenStart::before_install);
      if (run.Stopped()) break;
      db->InstallStateData.clear();
    }
    if (success && !resuming) {
      if (GetVariableBool(db, "RemoveOldReferences", false) && FileExists(logPath) && !run.Modify) {
        if (passes.RemoveOldReferences) {
          run.Events.ShowStatus(run.String(16));
          passes.RemoveOldReferences(run);
          run.Events.HideStatus();
        } else {
          success = NotBuilt(run, "the removal of old references");
        }
      }
      if (!success) break;
      // The file step needs the setup file (the cabinets of the main package are in it).
      bool cancelled = false;
      while (!FileExists(run.SetupFile)) {
        if (!run.Events.AskRetry(GetVariable(db, "AppName", ""), FormatOne(run.String(19), run.SetupFile))) {
          cancelled = true;
          break;
        }
      }
      if (cancelled) break;
      success = PassEvent(run, 0, [&] { return RunFileStep(run); });
      if (success && wantUninstall && run.Log->LogEnabled() && !run.FromInstalledCopy) {
        if (!(passes.InstallUninstaller ? passes.InstallUninstaller(run, uninstallFolder)
                                        : NotBuilt(run, "the uninstaller"))) {
          success = false;
          break;
        }
      }
      if (success && wantUninstall && run.Log->LogEnabled() && passes.KeepMaintenanceData &&
          !passes.KeepMaintenanceData(run, uninstallFolder)) {
        success = false;
        break;
      }
      // A file in use waits for the restart: the run goes on after it, with the servers.
      if (success && GetVariableBool(db, "Reboot", false) && passes.SuspendForRestart) {
        passes.SuspendForRestart(run, isRegServers);
        break;
      }
    }
    if (success && (!resuming || db->InstallState == isRegServers)) {
      db->InstallState = isUnknown;
      endResuming();
      success = PassEvent(run, 4, [&] { return RegServersPass(run); });
    }
    // A run resumed inside the programs after the installation did these passes before the
    // restart.
    if (success && !resuming) success = ItemPass(run, 1, passes.AddRegPass, AnyComponentHas(run, [](TkyComponent* c) {
      return c->Registry->Count(); }), "registry values");
    if (success && !resuming) success = ItemPass(run, 2, passes.AddIniPass, AnyComponentHas(run, [](TkyComponent* c) {
      return c->IniFiles->Count(); }), "INI entries");
    if (success && !resuming) success = PassEvent(run, 5, [&] { return RegFontsPass(run); });
    if (success && !resuming) success = ItemPass(run, 3, passes.ShortcutsPass, AnyComponentHas(run, [](TkyComponent* c) {
      return c->Shortcuts->Count(); }), "shortcuts");
    if (success && !resuming) {
      if (passes.EnvVarsPass)
        success = passes.EnvVarsPass(run);
      else if (HasEnvVars(run))
        success = NotBuilt(run, "environment variables");
    }
    if (success && (!resuming || db->InstallState == isRunAppAfterInstall)) {
      db->InstallState = isUnknown;
      endResuming();
      success = RunApps(run, passes, TkyWhenStart::after_install);
      if (run.Stopped()) break;
      db->InstallStateData.clear();
    }
    if (resuming) break;  // no phase of this run matched the saved state
    if (success && wantUninstall && run.Log->LogEnabled()) {
      success = RunApps(run, passes, TkyWhenStart::before_uninstall) &&
                RunApps(run, passes, TkyWhenStart::after_uninstall);
      if (success)
        success = passes.RegisterProduct ? passes.RegisterProduct(run) : NotBuilt(run, "the product registration");
      if (success) run.Actions->WriteLog();
    }
  } while (false);

  run.Progress.Done = run.Progress.Total;
  run.ReportProgress("", "");
  // A failed run does not write a log that only it made: the rollback could not remove the
  // folders it is in. A run that keeps no uninstall data writes no log at all (the driver's
  // language entry and the plug-ins' records stay in the cache).
  if ((!success && newUnrecordedLog) || !wantUninstall) changes.DiscardIniChanges(logPath);
  changes.WriteOutIniFiles();
  return success;
}

}  // namespace ky
