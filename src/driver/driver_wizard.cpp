/*
 * Leads a run from the launch checks through plug-ins, feature selection, mode and dialogs to the
 * installation or removal. The phases pass their results on through run.db and the flags in
 * run.engine, and a false return stops the run. Events sent to plug-ins may set abortFlag, so it
 * is tested after them as well as their answers. A resumed run skips the steps whose results its
 * saved database already holds. DialogsToInstallation drives the later phases and ends in
 * UninstallProduct or Installation.
 */
#include "driver/driver.h"
#include "driver/driver_run.h"
#include "install/featureactions.h"
#include "install/filestep.h"
#include "install/installactions.h"
#include "install/installlog.h"
#include "install/passes.h"
#include "install/runapppass.h"

#include <memory>
#include <string>

#include "driver/engine.h"
#include "driver/envprobe.h"
#include "driver/envrules.h"
#include "driver/language.h"
#include "driver/mainwnd.h"
#include "driver/packages.h"
#include "driver/predefined.h"
#include "driver/resource.h"
#include "expr/context.h"
#include "expr/evaluate.h"
#include "expr/ky_evaluator.h"
#include "expr/substitute.h"
#include "install/selection.h"
#include "kyplugin.h"
#include "model/access.h"
#include "model/condition.h"
#include "model/database.h"
#include "driver/evaluation_box.h"
#include "model/features.h"
#include "model/installtypes.h"
#include "package/password.h"
#include "package/unpackdll/win_file_layer.h"
#include "plugins/events.h"
#include "plugins/host.h"
#include "plugins/hostplatform_win.h"
#include "sys/fileutils.h"
#include "sys/handles.h"
#include "sys/inicache.h"
#include "sys/registry.h"
#include "sys/security.h"
#include "sys/sysinfo.h"
#include "sys/win.h"
#include "ui/msgbox.h"
#include "xml/tag.h"

namespace ky {

// The launch checks of a first installation.
bool CheckLaunchConditions(Run& run) {
  // The checks run in a fixed order and the first that fails shows its message and ends the test,
  // so the user sees one box at most from here. The plug-ins are asked last, when the package's
  // own conditions hold.
  const TMessageBoxes& boxes = run.engine.boxes;
  TkyMainDatabase* db = run.db.get();
  const SystemInfo& sys = GetSystemInfo();
  if (GetVariableBool(db, "Setup64bit", false) && !sys.is64) {
    boxes.Warning(EngineString(db, 13));
    return false;
  }
  // An empty value means no restriction; the same holds for MinOSVersion below.
  const std::string supported = GetVariable(db, "SupportedOS", "");
  if (!supported.empty() && !SupportedOsMatches(supported, sys)) {
    boxes.Warning(EngineString(db, 13));
    return false;
  }
  const std::string minimum = GetVariable(db, "MinOSVersion", "");
  if (!minimum.empty() && !MinOsVersionSatisfied(minimum, sys)) {
    boxes.Warning(FormatMessageText(EngineString(db, 14), {minimum}));
    return false;
  }
  if (GetVariableBool(db, "AdminRights", false) && !IsAdmin()) {
    boxes.Warning(EngineString(db, 10));
    return false;
  }
  for (int i = 0; i < db->LaunchConditions->Count(); ++i) {
    auto* lc = db->LaunchConditions->ItemAs<TkyLaunchCondition>(i);
    if (!CheckCondition(*lc)) {
      const std::string msg = ParseTextDefault(db, 0, lc->Msg);
      // A condition with an empty text still stops the run, only without a box.
      if (!msg.empty()) boxes.Warning(msg);
      return false;
    }
  }
  return SendCheckLaunchConditions(run.engine.host) == 0;
}

// Phase 4, first part: the plug-ins of the main package and the initial feature selection.
bool PluginsAndSelection(Run& run) {
  TEngine& e = run.engine;
  TkyMainDatabase* db = run.db.get();
  if (!e.host.Plugins().LoadPackagePlugins(*MainPackage(run)) || e.abortFlag) return false;
  // What the plug-ins do from here on (their dialogs, their threads' sends) has the hidden main
  // window; a run without plug-ins makes it when it first needs it.
  if (e.host.Plugins().Count() > 0 && !NeedMainWindow(e)) return false;

  // The saved state holds the active type as an ID, so the object is looked up again, and Enabled2
  // gives the choice for each visible feature. Silent settings and defaults are not consulted, as
  // they would overwrite what was chosen before the restart.
  if (e.resuming) {
    db->InstallTypes->Active = dynamic_cast<TkyInstallType*>(db->InstallTypes->FindByID(db->ActiveInstallType));
    ForEachVisibleFeature(db, [db](TkyFeature* f) { SetFeatureState(db, f->ID, f->Enabled2); });
  } else {
    // Without install types, each feature whose condition holds starts enabled.
    if (db->InstallTypes->Count() == 0) {
      for (int i = 0; i < db->Features->Count(); ++i) {
        auto* f = db->Features->ItemAs<TkyFeature>(i);
        if (CheckCondition(*f)) SetState(f, true);
      }
    } else {
      // The silent settings name the type first, then the first default type whose condition
      // holds, then entry 0. With A not default, B default but its condition false, and C default
      // with its condition true, C is taken; without C it would be A.
      std::string type = run.silent->ActiveInstallType;
      if (type.empty()) {
        for (int i = 0; i < db->InstallTypes->Count() && type.empty(); ++i) {
          TkyInstallType* t = db->InstallTypes->Item(i);
          if (t->Default && CheckCondition(*t)) type = t->ID;
        }
        if (type.empty()) type = db->InstallTypes->Item(0)->ID;
      }
      SetActiveInstallType(db, type);
    }
    // Applied after the install type, so the recorded list wins: a visible feature that is in the
    // list is switched on, one that is absent is switched off even if the type had enabled it.
    if (run.silentSettingsFound) {
      TkyFeatures* chosen = run.silent->Features.get();
      ForEachVisibleFeature(db, [db, chosen](TkyFeature* f) {
        SetFeatureState(db, f->ID, chosen->FindByID(f->ID) != nullptr);
      });
    }
  }
  AnnounceFunctions(e.host);
  return true;
}

// Phase 4, second part: the mode of the run. False means stop.
bool ChooseMode(Run& run) {
  TEngine& e = run.engine;
  TkyMainDatabase* db = run.db.get();
  if (e.resuming) {
    // The saved database names the mode; the variables follow from it.
    e.SetRunMode(RunModeOfDatabase(db->InstallMode));
    if (e.mode != TRunMode::FirstInstallation) {
      SetTransientVariable(db, "InstallMode", std::to_string(InstallModeVariable(e.mode)));
      SetTransientVariable(db, "MaintenanceMode", std::to_string(MaintenanceModeVariable(e.mode)));
    }
    return true;
  }
  // Read before the plug-ins are asked for the mode, so what they show can use that language; ENU
  // serves when the log has no entry.
  if (GetVariableInt(db, "InstallMode", 0) != 0)  // the language the product was installed in
    SetLanguage(e, db, e.installLog.ReadEntry("InstallLanguage", "LangID", "ENU"));
  if (SendSelectInstallMode(e.host) != 0 || e.abortFlag) return false;
  // The variables the plug-ins may have changed name the mode; the database follows from it.
  e.SetRunMode(RunModeOfVariables(GetVariableInt(db, "InstallMode", 0), GetVariableInt(db, "MaintenanceMode", 0)));
  db->InstallMode = DatabaseInstallMode(e.mode, db->InstallMode);
  // Only modification and repair are limited here; an uninstallation passes.
  if ((e.modify && !e.allowModify) || (e.repair && !e.allowRepair)) {
    e.boxes.Info("Unable to enter maintenance mode due to installation package's limitations.");
    e.abortFlag = true;
  }
  if (e.abortFlag) return false;

  // The setup file lying in the uninstall folder means that the installed copy was started, so the
  // recorded setup file has to be found for its contents. NormalPath brings the variable into the
  // form ExtractFilePath returns, so that the two can be compared.
  if ((e.repair || e.modify) && SameText(ExtractFilePath(e.setupFile),
                                         NormalPath(GetVariable(db, "InstalledAppUninstallPath", ""))))
    return UseInstalledSourceFile(run);
  return true;
}

// Phase 5: checks and start. False means stop.
bool ChecksAndStart(Run& run) {
  TEngine& e = run.engine;
  TkyMainDatabase* db = run.db.get();
  // The launch conditions apply to a first installation only, while the global conditions are also
  // asked for in maintenance. A resumed run passed both before its restart.
  if (!e.resuming && GetVariableInt(db, "InstallMode", 0) == 0 && !CheckLaunchConditions(run)) return false;
  if (!e.resuming && SendCheckGlobalConditions(e.host) != 0) return false;
  if (e.abortFlag) return false;
  SendStart(e.host);
  if (e.abortFlag) return false;
  // Set only after the start event came back without an abort; an abort during it leaves no finish
  // event owed.
  run.started = true;
  return true;
}

// Phase 7, after the dialogs: the components to install and the further packages.
bool ComponentsAndPackages(Run& run) {
  TEngine& e = run.engine;
  TkyMainDatabase* db = run.db.get();
  TkyComponents* components = db->Components.get();
  if (db->Features->Count() == 0) {
    SelectAllComponents(db);
  } else {
    // A modification installs only the features its feature actions add or install again.
    bool ok = true;
    // The walk goes on after a failure, so ok keeps the later features from being selected and a
    // second box from appearing. SelectComponents stands last in the condition because it changes
    // the selection and must run only for features that passed the other tests.
    ForEachVisibleFeature(db, [&](TkyFeature* f) {
      std::string missing;
      if (ok && State(*f) == fsEnabled && f->Components->Count() > 0 &&
          FeatureInstallsComponents(*f, e.modify, *e.featureActions) && !SelectComponents(db, f, missing)) {
        e.boxes.ErrorWithCaption("Error", "Component ID=\"" + missing + "\" not found.");
        ok = false;
      }
    });
    if (!ok) return false;
  }
  const std::string mainName = ChangeFileExt(ExtractFileName(e.setupFile), "");
  // Backwards, because Delete moves the later entries down. A component that names no package
  // belongs to the main one: for Setup.exe it gets the name Setup, which the package search below
  // relies on.
  for (int i = components->Count() - 1; i >= 0; --i) {
    TkyComponent* c = components->Item(i);
    if (!c->Selected)
      components->Delete(i);
    else if (c->Package.empty())
      c->Package = mainName;
  }
  // A removal installs nothing, so no further package is opened or prepared for it.
  if (!e.uninstall) {
    for (int i = 0; i < components->Count(); ++i) {
      TkyPackage* p = db->Packages->FindByFileName(components->Item(i)->Package);
      if (!p) {
        e.boxes.ErrorWithCaption("Error", "Can't find package \"" + components->Item(i)->Package + "\" in main database.");
        return false;
      }
      p->Needed = true;
    }
    // Stops at 1: entry 0 is the main package and stays even when no component uses it.
    for (int i = db->Packages->Count() - 1; i >= 1; --i)
      if (!db->Packages->Item(i)->Needed) db->Packages->Delete(i);
    for (int i = 1; i < db->Packages->Count(); ++i) {
      TkyPackage* p = db->Packages->Item(i);
      // Further packages are expected beside the setup file: for C:\Kit\Setup.exe, a package Extra
      // is C:\Kit\Extra.kyp.
      p->FullFileName = ExtractFilePath(e.setupFile) + p->FileName + ".kyp";
      if (!OpenPackage(e, p)) return false;
    }
    if (!PreparePackages(e, db)) {
      // A missing cabinet the plug-ins did not supply aborted the run: nothing more to say.
      if (!e.abortFlag) e.boxes.ErrorWithCaption("Error", "Cannot prepare packages.");
      return false;
    }
    for (int i = 1; i < db->Packages->Count(); ++i)
      if (!ReadPackageDatabase(db->Packages->Item(i))) return false;
  }
  // The package databases hold the full definitions of their components.
  for (int i = 0; i < components->Count(); ++i) {
    TkyComponent* c = components->Item(i);
    TkyPackage* p = db->Packages->FindByFileName(c->Package);
    if (!p) continue;
    TkyComponent* own = p->Components->FindComponent(c->ID());
    if (!own) continue;
    // Assign replaces the component's contents with the package's definition, so the package name
    // is written into the source first and the selection mark is set again afterwards. A component
    // without a counterpart keeps what the main database says.
    own->Package = c->Package;
    c->Assign(*own);
    c->Selected = true;
  }
  return true;
}

// Phase 6: the before-dialogs programs of the main package's components.
bool RunAppsBeforeDialogs(Run& run) {
  TEngine& e = run.engine;
  TkyMainDatabase* db = run.db.get();
  TInstallRunHost host(run.install);
  TPassContext ctx{db, e.Actions(), e.installLog, host};
  const std::string mainName = MainPackage(run)->FileName;
  for (int i = 0; i < db->Components->Count(); ++i) {
    TkyComponent* c = db->Components->Item(i);
    // An empty package name counts as the main package, because ComponentsAndPackages, which fills
    // the name in, runs only after the dialogs.
    if (!c->Package.empty() && !SameText(c->Package, mainName)) continue;
    if (!RunAppsPass(ctx, *c, TkyWhenStart::before_dialogs)) return false;
    // A stop is not a failure: the loop ends, true is returned, and the caller sees stopFlag.
    if (e.stopFlag) break;
  }
  return true;
}

// Phase 8 after the removal: EV_AFTERINSTALL, the dialogs after it and the reboot question.
static bool AfterRemoval(Run& run) {
  TEngine& e = run.engine;
  TkyMainDatabase* db = run.db.get();
  bool result = true;
  // A stopped run skips the event and the dialogs and still counts as successful.
  if (!e.stopFlag) {
    SendAfterInstall(e.host);
    result = !e.abortFlag && SendShowDialogs(e.host, true) == 0 && !e.abortFlag;
  }
  if (result) {
    // NoReboot is applied last and wins: with RebootOnFinish and NoReboot both true, Reboot ends
    // false and the plug-ins are not asked. A reboot requested during the run itself is dropped in
    // the same way.
    if (db->RebootOnFinish && !e.stopFlag) SetVariableBool(db, "Reboot", true);
    if (GetVariableBool(db, "NoReboot", false)) SetVariableBool(db, "Reboot", false);
    if (GetVariableBool(db, "Reboot", false)) {
      SendQueryReboot(e.host);
      result = !e.abortFlag;
    }
  }
  return result;
}

// Phases 6 to 8. False means stop.
bool DialogsToInstallation(Run& run) {
  TEngine& e = run.engine;
  TkyMainDatabase* db = run.db.get();
  // The programs, the dialogs and the installation (its worker's sends) have the main window.
  if (!NeedMainWindow(e)) return false;
  // Phase 6: the programs that run before the dialogs.
  if (!e.modify && (!e.resuming || db->InstallState == isRunAppBeforeDialogs)) {
    db->InstallState = isUnknown;
    e.resuming = false;
    bool ok = true;
    // A nonzero answer skips the programs and the closing event, but the run goes on.
    if (SendBeforeProcessItems(e.host, kPassRunApps) == 0) {
      ok = RunAppsBeforeDialogs(run);
      // False stops the phases while run.result tells whether the stop was a proper suspension.
      // InstallStateData is left filled here; it is cleared only when the pass is over.
      if (e.stopFlag) {  // suspended for a restart
        run.result = ok;
        return false;
      }
      SendAfterProcessItems(e.host, kPassRunApps);
    }
    db->InstallStateData.clear();
    if (!ok || e.abortFlag) return false;
  }
  // Phase 7: the dialogs and the packages.
  e.installLog.EnableLog();
  if (!e.resuming) {
    if (SendShowDialogs(e.host, false) != 0) return false;
    e.installLog.SetPath(DriverLogPath(db));  // the wizard may have changed the folder
    if (e.abortFlag) return false;
    // ChooseMode reads this entry back when the product is maintained later.
    if (GetVariableInt(db, "InstallMode", 0) == 0)
      e.installLog.WriteEntry("InstallLanguage", "LangID", GetVariable(db, "LangID", ""));
    // A repair is at least partly silent: mode 0 becomes 2, and any other value stays. Its install
    // type comes from the silent settings, not from the dialogs.
    if (e.repair) {
      if (GetVariableInt(db, "SilentMode", 0) == 0) SetVariableInt(db, "SilentMode", 2);
      db->InstallTypes->Active = dynamic_cast<TkyInstallType*>(db->InstallTypes->FindByID(run.silent->ActiveInstallType));
    }
    // Has to come before the feature actions and the record counts below, which read the uninstall
    // data.
    if (!BuildMaintenanceData(run)) return false;
    if (e.modify) {
      // What the product has installed, feature by feature, as the uninstall data recorded it.
      const TUninstallFeatures& installed = *e.uninstallData->Features;
      std::vector<std::string> ids;
      for (int i = 0; i < installed.Count(); ++i) ids.push_back(installed.Item(i)->ID);
      // An ID the uninstall data doesn't know gives a record with Found left as it was constructed
      // and no components.
      BuildFeatureActions(db, *e.featureActions, ids, [&installed](const std::string& id) {
        TRecordedFeature r;
        if (const TUninstallFeature* f = installed.Find(id)) {
          r.Found = true;
          for (int i = 0; i < f->Components->Count(); ++i) r.ComponentIDs.push_back(f->Components->Item(i)->ID);
        }
        return r;
      });
    }
    if (!ComponentsAndPackages(run)) return false;
  }
  // From 1, since the main package's plug-ins were loaded in PluginsAndSelection.
  for (int i = 1; i < db->Packages->Count(); ++i) e.host.Plugins().LoadPackagePlugins(*db->Packages->Item(i));
  if (e.abortFlag) return false;
  // Phase 8: the installation.
  run.rollbackAllowed = !GetVariableBool(db, "DisableRollback", false);
  run.installationReached = true;
  if (e.uninstall) {
    run.removeDone = 0;
    run.removeTotal = static_cast<uint64_t>(CountRecords(*e.uninstallData));
  } else {
    // The features a modification removes first add their records.
    uint64_t removeCount = 0;
    // Removing two features with 12 and 30 records adds 42 to the progress total. A feature the
    // uninstall data doesn't hold adds nothing.
    for (int i = 0; i < e.featureActions->Count(); ++i)
      if (e.featureActions->Item(i)->Action == actRemove)
        if (const TUninstallFeature* f = e.uninstallData->Features->Find(e.featureActions->Item(i)->ID))
          removeCount += static_cast<uint64_t>(CountFeatureRecords(f));
    run.install.Progress = PrepareProgress(db, SetupBytes(db, ExternalSourceBytes), removeCount);
  }
  // Each file's destination gets its component's folder in front, so this must happen once: a
  // resumed run has the joined paths already and would double them. With an empty component
  // folder, bin\a.dll becomes %InstallPath%\bin\a.dll. The event follows so that the plug-ins meet
  // the joined paths.
  if (!e.resuming) {
    for (int i = 0; i < db->Components->Count(); ++i) {
      TkyComponent* c = db->Components->Item(i);
      const std::string base = NormalPath(c->Dst.empty() ? std::string("%InstallPath%") : c->Dst);
      for (int k = 0; k < c->Files->Count(); ++k) {
        auto* f = c->Files->ItemAs<TkyFile>(k);
        f->Dst = base + f->Dst;
      }
    }
    if (SendBeforeInstall(e.host) != 0 || e.abortFlag) return false;
  }
  if (e.uninstall) {
    // The closing dialogs and the reboot question come only after a removal that succeeded.
    run.result = UninstallProduct(run, run.removeDone, run.removeTotal) && AfterRemoval(run);
    return run.result;
  }
  run.result = Installation(run);
  return run.result;
}

}  // namespace ky
