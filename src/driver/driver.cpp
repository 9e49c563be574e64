#include "driver/driver.h"

#include <memory>
#include <string>

#include "driver/engine.h"
#include "driver/envrules.h"
#include "driver/events.h"
#include "driver/language.h"
#include "driver/mainwnd.h"
#include "driver/packages.h"
#include "driver/predefined.h"
#include "driver/resource.h"
#include "expr/context.h"
#include "expr/evaluate.h"
#include "expr/ky_evaluator.h"
#include "expr/substitute.h"
#include "kyplugin.h"
#include "model/access.h"
#include "model/condition.h"
#include "model/database.h"
#include "package/password.h"
#include "package/unpackdll/win_file_layer.h"
#include "plugins/buildblock.h"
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

const char kUninstallKey[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// What one run holds between its phases.
struct Run {
  bool result = false;
  bool started = false;          // EV_START was sent: EV_FINISH is owed
  bool rollbackAllowed = false;
  bool silentSettingsFound = false;
  std::string appID;
  std::string productKey;
  std::string savedCurrentFolder;
  WinHandle instanceMutex;
  ModuleHandle sfcLibrary;
  void* sfcIsFileProtected = nullptr;
  TkyEvaluator evaluator;
  std::unique_ptr<TkyMainDatabase> db;
  std::unique_ptr<TkySilentSettings> silent = TkySilentSettings::Create(nullptr);
};

TkyPackage* MainPackage(Run& run) { return run.db->Packages->Count() ? run.db->Packages->Item(0) : nullptr; }

// Phase 1. False means leave: nothing was loaded, the end phase does not run.
bool SetUp(Run& run) {
  EngineState& e = Engine();
  if (e.setupFile.empty()) e.setupFile = ProgramPath();
  SetMessageBoxExtraStyle(MB_SETFOREGROUND);
  e.mainIcon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
  SetConditionsEnabled(true);
  e.allowModify = e.allowRepair = true;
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
  SetupLanguages().clear();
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

// The variables of the package container, the silent settings and the command line.
void ApplyVariableOverrides(Run& run) {
  TkyMainDatabase* db = run.db.get();
  auto apply = [db](TkyVariables* list) {
    for (int i = 0; i < list->Count(); ++i) {
      auto* v = list->ItemAs<TkyVariable>(i);
      if (CheckCondition(*v)) SetVariable(db, v->Name, v->Value);
    }
  };
  if (TkyPackage* main = MainPackage(run)) apply(main->ExtraVariables.get());
  apply(run.silent->Variables.get());
  for (const auto& [name, value] : Engine().commandLine.Variables()) SetVariable(db, name, value);
}

// Phase 2: the main package and the main database. False means stop.
bool ReadMainPackage(Run& run) {
  EngineState& e = Engine();
  TkyMainDatabase* db = run.db.get();
  TkyPackage* main = db->Packages->AddNew<TkyPackage>();
  main->FullFileName = e.setupFile;
  main->Needed = true;
  main->Main = true;
  if (!OpenPackage(main)) return false;
  if (!PreparePackages(db)) {
    ErrorBox("Cannot prepare main package.\rProbably corrupted package, incorrect TMP/TEMP variables or there is "
             "no execute permission for temporary folder.");
    return false;
  }
  if (!ReadPackageDatabase(main)) return false;
  db->Languages->LoadFromFile(main->TempPath + "languages", "languages");
  db->Variables->Reset();
  TXMLTag tag;
  tag.Parse(DecryptMainDatabase(main->TempPath + "maindb", WinFileLayer()));
  db->MergeFrom(tag);
  ApplyVariableOverrides(run);
  db->RebootOnFinish = GetVariableBool(db, "Reboot", false);
  return true;
}

// Phase 3: mode and settings. False means stop.
bool ModeAndSettings(Run& run) {
  EngineState& e = Engine();
  TkyMainDatabase* db = run.db.get();
  if (!SetPredefinedVariables(db) || e.exitCode != 0) return false;
  run.appID = GetVariable(db, "AppID", "App");
  if (GetVariableBool(db, "Setup64bit", false)) {
    Enable64BitMode();
    SetPredefinedVariables(db);
  }
  SetVariableBool(db, "Reboot", false);

  std::string silentFile;
  if (GetVariableInt(db, "InstallMode", 0) == 0) {
    silentFile = ChangeFileExt(e.setupFile, ".sss");
  } else {
    run.productKey = "HKLM" + std::string(kUninstallKey) + run.appID;
    silentFile = ReadParam(run.productKey, "SilentSettings", "");
    if (silentFile.empty()) {
      run.productKey = "HKCU" + std::string(kUninstallKey) + run.appID;
      silentFile = ReadParam(run.productKey, "SilentSettings", "");
    }
  }
  if (!silentFile.empty() && FileExists(silentFile)) {
    run.silentSettingsFound = true;
    run.silent->LoadFromFile(silentFile, "silentsettings");
    if (!e.resuming) ApplyVariableOverrides(run);
    SetPredefinedVariables(db);
  }

  HANDLE mutex = CreateMutexA(nullptr, FALSE, (run.appID + " setup").c_str());
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    mutex = nullptr;
  }
  run.instanceMutex.reset(mutex);

  SetupLanguages() = BuildSetupLanguageList(db);
  std::string lang = GetVariable(db, "LangID", "");
  if (lang.empty()) {
    const LanguageList& list = SetupLanguages();
    auto indexOf = [&list](const std::string& id) {
      for (size_t i = 0; i < list.size(); ++i)
        if (SameText(list[i].first, id)) return static_cast<int>(i);
      return -1;
    };
    int index = 0;
    if (GetVariableBool(db, "AutoSelectLanguage", true)) {
      index = indexOf(GetVariable(db, "UserLangID", "ENU"));
      if (index < 0) index = indexOf("ENU");
      if (index < 0) index = 0;
    }
    if (static_cast<size_t>(index) < list.size()) lang = list[index].first;
  }
  SetLanguage(db, lang);

  if (!run.instanceMutex) {
    WarningBox(FormatMessageText(EngineString(21), {GetVariable(db, "AppName", "")}));
    return false;
  }
  return true;
}

// The launch checks of a first installation.
bool CheckLaunchConditions(Run& run) {
  TkyMainDatabase* db = run.db.get();
  const SystemInfo& sys = GetSystemInfo();
  if (GetVariableBool(db, "Setup64bit", false) && !sys.is64) {
    WarningBox(EngineString(13));
    return false;
  }
  const std::string supported = GetVariable(db, "SupportedOS", "");
  if (!supported.empty() && !SupportedOsMatches(supported, sys)) {
    WarningBox(EngineString(13));
    return false;
  }
  const std::string minimum = GetVariable(db, "MinOSVersion", "");
  if (!minimum.empty() && !MinOsVersionSatisfied(minimum, sys)) {
    WarningBox(FormatMessageText(EngineString(14), {minimum}));
    return false;
  }
  if (GetVariableBool(db, "AdminRights", false) && !IsAdmin()) {
    WarningBox(EngineString(10));
    return false;
  }
  for (int i = 0; i < db->LaunchConditions->Count(); ++i) {
    auto* lc = db->LaunchConditions->ItemAs<TkyLaunchCondition>(i);
    if (!CheckCondition(*lc)) {
      const std::string msg = ParseTextDefault(db, 0, lc->Msg);
      if (!msg.empty()) WarningBox(msg);
      return false;
    }
  }
  return EngineSendEvent(EV_CHECKLAUNCHCONDITIONS, 0, 0, false, false) == 0;
}

// Phases 4 to 8. False means stop.
bool PluginsToInstallation(Run& run) {
  EngineState& e = Engine();
  TkyMainDatabase* db = run.db.get();
  // Phase 5: checks and start (the plug-ins and the initial selection come with the host).
  if (!e.resuming && GetVariableInt(db, "InstallMode", 0) == 0 && !CheckLaunchConditions(run)) return false;
  if (!e.resuming && EngineSendEvent(EV_CHECKGLOBALCONDITIONS, 0, 0, false, false) != 0) return false;
  if (e.abortFlag) return false;
  EngineSendEvent(EV_START, 0, 0, false, true);
  if (e.abortFlag) return false;
  run.started = true;
  // The dialogs, the further packages and the installation come with the plug-in host and
  // the installation engine; a run that gets here ends unsuccessfully.
  return false;
}

// Phase 9: always runs once the set-up is done.
void End(Run& run) {
  EngineState& e = Engine();
  TkyMainDatabase* db = run.db.get();
  if (!run.result) {
    SetVariableBool(db, "Reboot", false);
    e.stopFlag = false;
  }
  if (!e.stopFlag && run.started) EngineSendEvent(EV_FINISH, BuildBlock({run.result}), 0, true, true);
  e.rebootNeeded = GetVariableBool(db, "Reboot", false) && !GetVariableBool(db, "NoReboot", false);

  if (!run.savedCurrentFolder.empty()) SetCurrentDirectoryA(run.savedCurrentFolder.c_str());
  run.instanceMutex.reset();
  run.sfcIsFileProtected = nullptr;
  run.sfcLibrary.reset();
  IniReleaseAll();
  SetupLanguages().clear();
  SetMainContext(nullptr);
  run.db.reset();
  ReleaseUnpackLibrary();
  SetMessageBoxOwner(nullptr);
  DestroyMainWindow(e.mainWindow);
  e.mainWindow = nullptr;
  if (e.mainIcon) DestroyIcon(static_cast<HICON>(e.mainIcon));
  e.mainIcon = nullptr;
}

}  // namespace

bool RunDriver() {
  Run run;
  run.db = TkyMainDatabase::Create(nullptr);
  run.db->SetEvaluator(&run.evaluator);
  run.evaluator.ErrorReporter = [](const std::string& caption, const std::string& message) {
    ErrorBoxWithCaption(caption, message);
  };
  SetMainContext(run.db.get());
  run.db->TempFontsPath = Engine().tempFontsPath;
  run.db->TempGACPath = Engine().tempGACPath;
  run.db->TempBackupPath = Engine().tempBackupPath;
  if (!SetUp(run)) {
    SetMainContext(nullptr);
    return false;
  }
  try {
    if ((Engine().resuming || ReadMainPackage(run)) && ModeAndSettings(run)) PluginsToInstallation(run);
  } catch (...) {
    End(run);
    throw;
  }
  End(run);
  return run.result;
}

}  // namespace ky
