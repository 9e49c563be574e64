// The maintenance side of the driver: the main package of the installed uninstaller (which
// carries none), the setup file a repair or modification needs, the uninstall data from the
// install log, and the uninstall pass with its plug-in events.
#include "driver/driver_run.h"

#include <memory>
#include <vector>

#include "driver/engine.h"
#include "driver/mainwnd.h"
#include "driver/language.h"
#include "driver/packages.h"
#include "expr/substitute.h"
#include "install/installactions.h"
#include "install/installlog.h"
#include "install/installsystem.h"
#include "install/maintenancedata.h"
#include "install/uninstallpass.h"
#include "install/uninstallsystem.h"
#include "model/access.h"
#include "package/container.h"
#include "package/unpackdll/win_file_layer.h"
#include "plugins/events.h"
#include "sys/fileinfo.h"
#include "sys/fileutils.h"
#include "sys/paths.h"
#include "sys/inicache.h"
#include "sys/registry.h"
#include "ui/msgbox.h"

namespace ky {

namespace {

bool CarriesPackage(const std::string& file) {
  return ReadContainer(WinFileLayer(), file, true).Status == TContainerStatus::Ok;
}

// Copies every file below `from` into `to` (both end with a backslash).
bool CopyTree(TInstallSystem& system, const std::string& from, const std::string& to) {
  bool ok = true;
  WalkFolder(from, "*", nullptr, nullptr, true, [&](const std::string& path, const DirEntry&, void*, bool&) {
    const std::string target = to + path.substr(from.size());
    CreateFolder(ExtractFilePath(target));
    if (!system.CopyFile(path, target)) ok = false;
  }, nullptr);
  return ok;
}

int32_t UninstallItemBlock(TkyMessageParamsBlocks& store, const TUninstallItem& i) {
  switch (i.Group) {
    case igFiles: return UninstallFileItemBlock(store, i.Name, static_cast<int32_t>(i.Size), i.Time, i.Attributes, i.CmpID);
    case igRegistry: return UninstallRegistryItemBlock(store, i.Name, i.Param, i.Value, i.Type, i.CmpID);
    case igIni: return UninstallIniItemBlock(store, i.Name, i.Section, i.Param, i.Value, i.CmpID);
    case igComServers: return UninstallComServerItemBlock(store, i.Name, i.CmpID);
    case igFonts: return UninstallFontItemBlock(store, i.Name, i.CmpID);
    default: return UninstallRunAppItemBlock(store, i.Name, i.Param, i.Section, i.Show, i.Value, i.CmpID);
  }
}

// The pass of this run with the plug-in events and the run's flags.
void ConnectPass(Run& run, TUninstallPass& pass) {
  TEngine& e = run.engine;
  pass.AbortFlag = &e.abortFlag;
  pass.Gate = &run.install.Gate;  // CM_SUSPENDINSTALL / CM_RESUMEINSTALL
  pass.EndSessionStop = &e.endSessionStop;
  pass.Silent = run.silent.get();
  pass.SetupFile = e.setupFile;
  pass.Resuming = e.resuming;
  TPluginHost& host = e.host;
  TProgressEvents& progress = e.progress;
  pass.Events.BeforeComponent = [&host](const std::string& id) { return SendBeforeComponentUninstall(host, id); };
  pass.Events.AfterComponent = [&host](const std::string& id) { SendAfterComponentUninstall(host, id); };
  // Item events nothing would receive are not sent (the pass then takes no facts for them).
  if (!host.Unheard(EV_BEFOREPROCESSITEM) || !host.Unheard(EV_AFTERPROCESSITEM)) {
    pass.Events.BeforeItem = [&host](const TUninstallItem& item) {
      return SendBeforeItem(host, UninstallItemBlock(host.Blocks(), item), true);
    };
    pass.Events.AfterItem = [&host](const TUninstallItem& item) {
      SendAfterItem(host, UninstallItemBlock(host.Blocks(), item), true, true);
    };
  }
  TkyMainDatabase* db = run.db.get();
  pass.Events.Text = [db](int32_t n) { return LanguageString(db, "Uninstall.Strings", std::to_string(n), ""); };
  // So is the progress (and its texts are not looked up for every record).
  if (!host.Unheard(EV_INSTALLPROGRESS))
    pass.Events.Progress = [&progress](const std::string& what, const std::string& item, uint64_t done,
                                       uint64_t total) { progress.Report(what, item, done, total); };
}

}  // namespace

bool ReadInstalledCopyPackage(Run& run, TkyPackage* main, bool& prepared) {
  TEngine& e = run.engine;
  prepared = false;
  if (CarriesPackage(e.setupFile)) return true;
  const std::string kept = MaintenanceFolder(ExtractFilePath(e.setupFile));
  TKeptPackage package;
  if (!ReadKeptPackage(e.System(), kept, package)) return true;  // OpenPackage says why
  run.keptSetupFile = package.SetupFile;
  if (!package.SetupFile.empty() && FileExists(package.SetupFile) && CarriesPackage(package.SetupFile)) {
    main->FullFileName = package.SetupFile;  // the setup file the product came from
    return true;
  }
  // The setup file is gone: the kept files stand in for its prepared package.
  main->FileName = package.FileName;
  main->FullFileName = package.SetupFile;
  main->TempPath = NormalPath(e.workFolder + package.FileName);
  CreateFolder(main->TempPath);
  if (!CopyTree(e.System(), kept, main->TempPath) ||
      !CopyRuntime(e.setupFile, e.workFolder + "Resume.exe", FileSize(e.setupFile))) {
    e.boxes.Error("Cannot prepare main package.\rProbably corrupted package, incorrect TMP/TEMP variables or there is "
             "no execute permission for temporary folder.");
    return false;
  }
  std::string variables;
  if (LoadFile(main->TempPath + kMaintenanceVariables, variables) && !variables.empty()) {
    try {
      main->ExtraVariables->LoadFromString(variables, "variables");
    } catch (...) {
      // a damaged variables document is ignored
    }
  }
  main->Prepared = true;
  run.fromKeptData = true;
  prepared = true;
  return true;
}

bool KeepMainPackage(Run& run, const std::string& uninstallFolder) {
  TEngine& e = run.engine;
  TkyPackage* main = MainPackage(run);
  if (!main || main->TempPath.empty() || !FolderExists(main->TempPath)) return true;
  const std::string prepared = NormalPath(main->TempPath);
  // The container's variables go with the files, for a run without the setup file.
  if (main->ExtraVariables->Count() > 0)
    SaveFile(prepared + kMaintenanceVariables, main->ExtraVariables->SaveToString("variables"));
  std::vector<std::string> files;
  WalkFolder(prepared, "*", nullptr, nullptr, true, [&](const std::string& path, const DirEntry&, void*, bool&) {
    files.push_back(path.substr(prepared.size()));
  }, nullptr);
  // In a fixed order, whatever order the file system lists them in.
  SortTexts(files);
  TKeptPackage package{main->FileName, main->FullFileName};
  if (KeepMaintenanceData(e.Actions(), e.System(), prepared, files, uninstallFolder, package))
    return true;
  e.boxes.ErrorWithCaption("Error", "Cannot copy system file \"" + MaintenanceFolder(uninstallFolder) + "\".");
  return false;
}

bool UseInstalledSourceFile(Run& run) {
  TEngine& e = run.engine;
  TkyMainDatabase* db = run.db.get();
  std::string setup = ReadParam(run.productKey, "InstallSourceFile", "");
  if (setup.empty()) setup = run.keptSetupFile;
  // A repair or modification installs from the setup file: without it nothing can be done.
  while (setup.empty() || !FileExists(setup)) {
    const std::string text = FormatMessageText(EngineString(db, 19), {setup});
    if (!AskBox(MainWindow(e), GetVariable(db, "AppName", ""), text, TBoxIcon::Warning, TBoxButtons::OkCancel)) {
      e.abortFlag = true;
      return false;
    }
  }
  e.setupFile = setup;
  TkyPackage* main = MainPackage(run);
  main->FileName = ChangeFileExt(ExtractFileName(setup), "");
  main->FullFileName = setup;
  e.fromInstalledCopy = true;
  if (run.fromKeptData) {
    // The package's data comes from the setup file now: its container is read again.
    const bool wasPrepared = main->Prepared;
    if (!OpenPackage(e, main)) return false;
    main->Prepared = wasPrepared;
  }
  return true;
}

bool BuildMaintenanceData(Run& run) {
  TEngine& e = run.engine;
  if (!e.modify && !e.uninstall) return true;
  const std::string log = e.installLog.Path();
  if (BuildUninstallData(*e.uninstallData, run.db.get(), e.UninstallSystem(), log)) return true;
  e.boxes.Error("The installation log \"" + log +
           "\" is missing or damaged.\rThe installed product cannot be changed or removed; nothing was changed.");
  return false;
}

bool UninstallProduct(Run& run, uint64_t& done, uint64_t& total) {
  TEngine& e = run.engine;
  ResolveDeferredVariables(run.db.get());  // on this thread, before the removal's worker
  TUninstallPass pass(run.db.get(), *e.uninstallData, e.System(), e.UninstallSystem(), e.installLog);
  ConnectPass(run, pass);
  pass.Progress = {&done, &total, nullptr};
  return UninstallAll(pass);
}

bool RemoveFeature(Run& run, const std::string& featureID, uint64_t& done, uint64_t& total, const uint64_t& unit) {
  TEngine& e = run.engine;
  TUninstallPass pass(run.db.get(), *e.uninstallData, e.System(), e.UninstallSystem(), e.installLog);
  ConnectPass(run, pass);
  pass.Progress = {&done, &total, &unit};
  return UninstallFeature(pass, featureID);
}

}  // namespace ky
