#include "driver/driver.h"
#include "driver/driver_run.h"
#include "functions/builtins.h"
#include "install/installactions.h"
#include "install/installlog.h"
#include "install/rollback.h"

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
#include "driver/resume.h"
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
#include "sys/syslibrary_win.h"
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
namespace {

// Phase 1. False means leave: nothing was loaded, the end phase does not run.
bool SetUp(Run& run) {
  TEngine& e = run.engine;
  if (e.setupFile.empty()) e.setupFile = ProgramPath();
  e.boxes.extraStyle = MB_SETFOREGROUND;
  run.db->ConditionsEnabled = true;
  e.allowModify = e.allowRepair = true;
  // The hidden main window (and the main icon) are made when first needed, on this thread.
  e.mainThread = GetCurrentThreadId();
  e.boxes.mainWindow = [&e] { return MainWindow(e); };
  // A box with a caption of its own asks the plug-ins for its owner when it is shown.
  e.boxes.activeWindow = [&host = e.host]() -> void* { return reinterpret_cast<void*>(host.ActiveWindow()); };

  const std::string unpackPath = e.workFolder + "unpack.dll";
  const std::string comregcPath = e.workFolder + "comregc.exe";
  if (!e.resuming) {
    HMODULE self = GetModuleHandleA(nullptr);
    if (!ExtractResourceFile(self, "UNPACK", kResourceRawData, nullptr, unpackPath)) {
      e.boxes.Error("Can't extract unpack.dll");
      return false;
    }
    if (GetSystemInfo().is64 && !ExtractResourceFile(self, "COMREGC", kResourceRawData, nullptr, comregcPath)) {
      e.boxes.Error("Can't extract comregc.exe");
      return false;
    }
  }
  e.languages.clear();
  char cur[MAX_PATH + 1] = {};
  DWORD n = GetCurrentDirectoryA(MAX_PATH, cur);
  run.savedCurrentFolder.assign(cur, n > MAX_PATH ? 0 : n);
  SetCurrentDirectoryA(RemoveBackslash(ExtractFilePath(e.setupFile)).c_str());

  LayeredWindowEntry();  // looked up at start, kept for the splash
  // The system file protection library ("sfc.dll" and its SfcIsFileProtected, where the system
  // has them) is loaded by the file step's first question (IsProtectedSystemFile): a run that
  // installs no file does not load it.
  return true;
}

// Phase 9: always runs once the set-up is done.
void End(Run& run) {
  TEngine& e = run.engine;
  TkyMainDatabase* db = run.db.get();
  e.window.onQueryEndSession = nullptr;
  if (run.result) run.result = FinishRun(e);
  bool rolledBack = false;
  if (!run.result) {
    TPluginHost& host = e.host;
    rolledBack = RollbackFailedRun(db, e.Actions(), run.rollbackAllowed,
                                   {[&host, db] { ShowStatusText(host, EngineString(db, 18)); },
                                    [&host] { return SendRollback(host); }, [&host] { HideStatusText(host); }});
    e.stopFlag = false;
    // A run that never reached the installation leaves no install log behind: its entries
    // (the language) exist only in the INI cache. One that did keeps them when its changes
    // stay ("DisableRollback"): the uninstaller needs the log.
    const std::string log = e.installLog.Path();
    if (!run.installationReached && !log.empty() && !FileExists(log)) e.ini.Discard(log);
  }
  if (!e.stopFlag && run.started) SendFinish(e.host, run.result);
  e.rebootNeeded = GetVariableBool(db, "Reboot", false) && !GetVariableBool(db, "NoReboot", false);
  e.host.Plugins().UnloadAll();
  if (rolledBack) {
    // What EV_FINISH or EV_UNLOAD wrote to the log after the rollback is dropped with the
    // cache instead of making a new log file.
    const std::string log = e.installLog.Path();
    if (!log.empty()) e.ini.Discard(log);
  }

  if (!run.savedCurrentFolder.empty()) SetCurrentDirectoryA(run.savedCurrentFolder.c_str());
  run.instanceMutex.reset();
  // A first installation that keeps no uninstall data leaves no log, also none of the records
  // the plug-ins added after the installation.
  if (run.result && GetVariableInt(db, "InstallMode", 0) == 0 && !GetVariableBool(db, "Uninstall", false))
    e.ini.Discard(e.installLog.Path());
  e.ini.ReleaseAll();
  e.languages.clear();
  e.boxes.activeWindow = nullptr;
  e.boxes.mainWindow = nullptr;
  e.host.Detach();
  e.window.onCrossThreadSend = nullptr;
  e.AttachInstallRecords(nullptr);
  run.db.reset();
  ReleaseUnpackLibrary(e.extractor);
  if (e.mainWindowTried) DestroyMainWindow(e.mainWindow);
  e.mainWindow = nullptr;
  e.mainWindowTried = false;
  if (e.mainIcon) DestroyIcon(static_cast<HICON>(e.mainIcon));
  e.mainIcon = nullptr;
}

// The plug-in host serves the run from the set-up on: events, commands, plug-ins.
void ConnectHost(Run& run) {
  TEngine& e = run.engine;
  TkyMainDatabase* db = run.db.get();
  e.window.onCrossThreadSend = CrossThreadSendHandler;
  e.window.onQueryEndSession = [&e, db] { OnQueryEndSession(e, db); };
  THostServices services = WindowsHostServices();
  services.AbortFlag = &e.abortFlag;
  services.SetLanguage = [&e, db](const std::string& id) { return SetLanguage(e, db, id); };
  services.LanguageList = [&e] { return e.languages; };
  TInstallLog& log = e.installLog;
  services.AddLogRecord = [&log](const std::string& section, const std::string& record) {
    log.AddLogRecord(section, record);
  };
  services.DeleteLogRecord = [&log](const std::string& section, const std::string& key) {
    log.DeleteLogRecord(section, key);
  };
  services.SuspendInstall = [&run] { run.install.Gate.Suspend(); };
  services.ResumeInstall = [&run] { run.install.Gate.Resume(); };
  services.PasswordValid = [](TkyMainDatabase& database, const std::string& password) {
    return CheckPassword(GetVariable(&database, "PswCheckHash", ""), password);
  };
  THostPlatform platform = WindowsHostPlatform([&e] { return e.mainWindow; });
  platform.ErrorBox = [&boxes = e.boxes](const std::string& caption, const std::string& text, intptr_t owner) {
    boxes.ErrorWithCaption(reinterpret_cast<void*>(owner), caption, text);
  };
  e.host.Attach(db, std::move(platform), services);
}

}  // namespace

bool RunDriver(TEngine& engine, std::unique_ptr<TkyMainDatabase> db) {
  Run run(engine);
  run.db = std::move(db);
  engine.AttachInstallRecords(run.db.get());
  run.db->SetEvaluator(&run.evaluator);
  RegisterBuiltinFunctions(run.evaluator, engine.functions);
  ConnectEvaluationErrorBox(run.evaluator, engine.boxes);
  if (!SetUp(run)) {
    engine.boxes.mainWindow = nullptr;
    if (engine.mainWindowTried) DestroyMainWindow(engine.mainWindow);
    engine.mainWindow = nullptr;
    engine.mainWindowTried = false;
    return false;
  }
  ConnectHost(run);
  ConnectInstallation(run);
  try {
    if ((engine.resuming || ReadMainPackage(run)) && ModeAndSettings(run) && PluginsAndSelection(run) &&
        ChooseMode(run) && ChecksAndStart(run))
      DialogsToInstallation(run);
  } catch (...) {
    End(run);
    throw;
  }
  End(run);
  return run.result;
}

}  // namespace ky
