// Phase 8 of the driver (an installation, a modification or a repair; the uninstallation is
// driver_maintenance.cpp): the installation run with its plug-in events, then EV_AFTERINSTALL,
// the dialogs after the installation and the reboot question.
#include "driver/driver_run.h"

#include "driver/engine.h"
#include "driver/mainwnd.h"
#include "driver/packages.h"
#include "driver/resume.h"
#include "install/filestep.h"
#include "install/installactions.h"
#include "install/installation.h"
#include "install/installlog.h"
#include "install/installsystem.h"
#include "install/passes.h"
#include "install/regservers.h"
#include "kyplugin.h"
#include "model/access.h"
#include "model/database.h"
#include "plugins/buildblock.h"
#include "plugins/events.h"
#include "plugins/host.h"
#include "plugins/msgparams.h"
#include "ui/msgbox.h"

namespace ky {

namespace {

// The block of an item event that is not a file, kept from Before to After.
struct TPendingItem {
  int32_t block = 0;
};

}  // namespace

void ConnectInstallation(Run& run) {
  TEngine& e = run.engine;
  TInstallRun& r = run.install;
  r.Db = run.db.get();
  r.Actions = &e.Actions();
  r.Log = &e.installLog;
  r.FeatureActions = e.featureActions.get();
  r.AbortFlag = &e.abortFlag;
  r.StopFlag = &e.stopFlag;
  r.Resuming = &e.resuming;
  r.WorkFolder = e.workFolder;

  TPluginHost& host = e.host;
  TProgressEvents& progress = e.progress;
  auto pending = std::make_shared<TPendingItem>();
  TInstallEvents& ev = r.Events;
  ev.BeforeProcessItems = [&host](int32_t pass) { return SendBeforeProcessItems(host, pass); };
  ev.AfterProcessItems = [&host](int32_t pass) { SendAfterProcessItems(host, pass); };
  ev.BeforeFile = [&host](const std::string& path, int32_t size, int32_t date, int32_t attributes, int32_t action) {
    return SendBeforeItem(host, FileItemBlock(host.Blocks(), path, size, date, attributes, action), true);
  };
  ev.AfterFile = [&host](const std::string& path, int32_t size, int32_t date, int32_t attributes, int32_t action) {
    SendAfterItem(host, FileItemBlock(host.Blocks(), path, size, date, attributes, action), true, true);
  };
  ev.BeforeItem = [&host, pending](int32_t kind, const std::string& path) {
    const int32_t block = kind == igComServers ? ComServerItemBlock(host.Blocks(), path) : FontItemBlock(host.Blocks(), path);
    const int32_t answer = SendBeforeItem(host, block, false);
    if (answer != 0)
      host.Blocks().DestroyBlock(block);
    else
      pending->block = block;
    return answer;
  };
  ev.AfterItem = [&host, pending](int32_t, const std::string&) {
    if (!pending->block) return;
    SendAfterItem(host, pending->block, true, false);
    host.Blocks().DestroyBlock(pending->block);
    pending->block = 0;
  };
  ev.NewItemBlock = [&host](const TItemValues& values) {
    TkyMessageParamsBlocks& blocks = host.Blocks();
    const int32_t block = blocks.CreateBlock();
    for (const auto& v : values) {
      if (std::holds_alternative<std::string>(v))
        blocks.AddStr(block, std::get<std::string>(v));
      else
        blocks.AddInt(block, std::get<int32_t>(v));
    }
    return block;
  };
  ev.BeforeItemBlock = [&host](int32_t block) { return SendBeforeItem(host, block, false); };
  ev.AfterItemBlock = [&host](int32_t block) { SendAfterItem(host, block, true, false); };
  ev.FreeItemBlock = [&host](int32_t block) { host.Blocks().DestroyBlock(block); };
  ev.OwnerWindow = [&e] { return MainWindow(e); };
  ev.VersionConflict = [&host](const std::string& path) { return SendFileVersionConflict(host, path); };
  ev.GetPackage = [&host](const std::string& name, std::string& folder) { return AskForPackage(host, name, folder); };
  ev.AbortInstall = [&host] { host.Abort(); };
  ev.Progress = [&progress](const std::string& action, const std::string& item, uint64_t done, uint64_t total) {
    progress.Report(action, item, done, total);
  };
  ev.ShowStatus = [&host](const std::string& text) { ShowStatusText(host, text); };
  ev.HideStatus = [&host] { HideStatusText(host); };
  const TMessageBoxes& boxes = e.boxes;
  ev.ErrorWithCaption = [&boxes](const std::string& text) { boxes.ErrorWithCaption("Error", text); };
  ev.Error = [&boxes](const std::string& text) { boxes.Error(text); };
  ev.AskRetry = [&e](const std::string& caption, const std::string& text) {
    return AskBox(MainWindow(e), caption, text, TBoxIcon::Warning, TBoxButtons::OkCancel);
  };
  // Rollback and the uninstallation register and unregister server files through the engine
  // context's system, whose registration is connected from its start.
}

bool Installation(Run& run) {
  TEngine& e = run.engine;
  TkyMainDatabase* db = run.db.get();
  TInstallRun& r = run.install;
  r.Repair = e.repair;
  r.Modify = e.modify;
  r.FromInstalledCopy = e.fromInstalledCopy;
  r.SetupFile = e.setupFile;
  r.Unpack = RunUnpackLibrary(e);
  // The work below runs on other threads: the values found when first read are found here.
  ResolveDeferredVariables(db);

  bool result = true;
  if (e.modify) {
    // The features installed in another form, or no longer wanted, go first.
    for (int i = 0; i < e.featureActions->Count() && result; ++i)
      if (e.featureActions->Item(i)->Action == actRemove)
        result = RemoveFeature(run, e.featureActions->Item(i)->ID, r.Progress.Done, r.Progress.Total, r.Progress.Unit);
  }
  if (result) {
    TInstallationPasses passes = ItemPasses(*run.silent);
    // Beside the uninstaller: what a maintenance run needs of the main package.
    passes.KeepMaintenanceData = [&run](TInstallRun&, const std::string& folder) { return KeepMainPackage(run, folder); };
    passes.SuspendForRestart = [&e](TInstallRun& run, TkyInstallState state) { SaveRunState(e, run.Db, state, ""); };
    result = RunInstallation(r, passes);
  }
  if (!e.stopFlag && result) {
    SendAfterInstall(e.host);
    result = !e.abortFlag;
    if (result) result = SendShowDialogs(e.host, true) == 0 && !e.abortFlag;
  }
  if (result) {
    if (db->RebootOnFinish && !e.stopFlag) SetVariableBool(db, "Reboot", true);
    if (GetVariableBool(db, "NoReboot", false)) SetVariableBool(db, "Reboot", false);
    if (GetVariableBool(db, "Reboot", false)) {
      SendQueryReboot(e.host);
      result = !e.abortFlag;
    }
  }
  return result;
}

}  // namespace ky
