/*
 * Builds the main database of a run and settles its settings, instance mutex and language.
 * ReadMainPackage comes first: it needs run.db to exist, puts the main package into it and merges
 * the package's own database over it. ModeAndSettings then works on the variables of that database
 * and loads the silent settings into run.silent. Both go through ApplyVariableOverrides, so the
 * order of the calls decides which value a variable ends with.
 */
#include "driver/driver.h"
#include "driver/driver_run.h"
#include "install/installlog.h"
#include "install/productkey.h"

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
#include "driver/tempfolder.h"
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


// The main package is entry 0 of the list, or null while the list is empty; loops over the further
// packages therefore start at 1.
TkyPackage* MainPackage(Run& run) { return run.db->Packages->Count() ? run.db->Packages->Item(0) : nullptr; }

// The variables of the package container, the silent settings and the command line.
void ApplyVariableOverrides(Run& run) {
  TkyMainDatabase* db = run.db.get();
  // The three sources run from weakest to strongest: a variable named by the package container,
  // the silent settings and the command line ends with the command line's value. Command line
  // variables carry no condition.
  auto apply = [db](TkyVariables* list) {
    for (int i = 0; i < list->Count(); ++i) {
      auto* v = list->ItemAs<TkyVariable>(i);
      if (CheckCondition(*v)) SetVariable(db, v->Name, v->Value);
    }
  };
  if (TkyPackage* main = MainPackage(run)) apply(main->ExtraVariables.get());
  apply(run.silent->Variables.get());
  for (const auto& [name, value] : run.engine.commandLine.Variables()) SetVariable(db, name, value);
}

// Phase 2: the main package and the main database. False means stop.
bool ReadMainPackage(Run& run) {
  TEngine& e = run.engine;
  TkyMainDatabase* db = run.db.get();
  // Added before any other package, because MainPackage returns entry 0.
  TkyPackage* main = db->Packages->AddNew<TkyPackage>();
  main->FullFileName = e.setupFile;
  main->Needed = true;
  main->Main = true;
  bool prepared = false;  // the installed uninstaller's kept files stand in for the package
  // When this sets prepared, the kept files already stand in main's place, so opening and
  // preparing are both skipped below.
  if (!ReadInstalledCopyPackage(run, main, prepared)) return false;
  if (!prepared && !OpenPackage(e, main)) return false;
  if (!prepared && !PreparePackages(e, db)) {
    // A missing cabinet the user chose not to supply needs no second box.
    if (!e.abortFlag)
      e.boxes.Error("Cannot prepare main package.\rProbably corrupted package, incorrect TMP/TEMP variables or "
                    "there is no execute permission for temporary folder.");
    return false;
  }
  // The files under TempPath can be read only after the preparation above.
  if (!ReadPackageDatabase(main)) return false;
  db->Languages->LoadFromFile(main->TempPath + "languages", "languages");
  db->Variables->Reset();
  // The private subfolders, made beside the preparation (a resumed run has its folders from
  // the saved state), before the main database is read over them.
  TakeWorkSubfolders(e);
  db->TempFontsPath = e.tempFontsPath;
  db->TempGACPath = e.tempGACPath;
  db->TempBackupPath = e.tempBackupPath;
  TXMLTag tag;
  tag.Parse(DecryptMainDatabase(main->TempPath + "maindb", WinFileLayer()));
  db->MergeFrom(tag);
  // Repeated after the merge, which may have brought its own values for the same variables.
  ApplyVariableOverrides(run);
  // Saved now because ModeAndSettings sets the Reboot variable back to false; the end of the run
  // reads RebootOnFinish instead.
  db->RebootOnFinish = GetVariableBool(db, "Reboot", false);
  return true;
}

// Phase 3: mode and settings. False means stop.
bool ModeAndSettings(Run& run) {
  TEngine& e = run.engine;
  TkyMainDatabase* db = run.db.get();
  // A nonzero exit code stops the run even when the call itself succeeded.
  if (!SetPredefinedVariables(e, db) || e.exitCode != 0) return false;
  run.appID = GetVariable(db, "AppID", "App");
  if (GetVariableBool(db, "Setup64bit", false)) {
    Enable64BitMode();
    e.mode64 = RegViewFlag() != 0;  // only on a 64-bit Windows
    // Set again now that the 64-bit mode has been asked for.
    SetPredefinedVariables(e, db);
  }
  // From here on the variable stands for a reboot wanted during this run; the package's own wish
  // is kept in RebootOnFinish.
  SetVariableBool(db, "Reboot", false);
  e.installLog.SetPath(DriverLogPath(db));

  std::string silentFile;
  // A first installation looks beside the setup file: Setup.exe gives Setup.sss. Otherwise the
  // path comes from the product's uninstall key, first under HKLM, then under HKCU; productKey
  // stays on HKCU when neither has an entry.
  if (GetVariableInt(db, "InstallMode", 0) == 0) {
    silentFile = ChangeFileExt(e.setupFile, ".sss");
  } else {
    run.productKey = "HKLM" + std::string(kUninstallKeyPath) + run.appID;
    silentFile = ReadParam(run.productKey, "SilentSettings", "");
    if (silentFile.empty()) {
      run.productKey = "HKCU" + std::string(kUninstallKeyPath) + run.appID;
      silentFile = ReadParam(run.productKey, "SilentSettings", "");
    }
  }
  if (!silentFile.empty() && FileExists(silentFile)) {
    run.silentSettingsFound = true;
    run.silent->LoadFromFile(silentFile, "silentsettings");
    // A resumed run keeps the values it was saved with.
    if (!e.resuming) ApplyVariableOverrides(run);
    SetPredefinedVariables(e, db);
  }

  // CreateMutexA returns a valid handle even when the mutex exists already, so GetLastError has to
  // be read at once, before another call changes it. An empty instanceMutex then marks a second
  // instance; the warning waits until the language is set.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, (run.appID + " setup").c_str());
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    mutex = nullptr;
  }
  run.instanceMutex.reset(mutex);

  e.languages = BuildSetupLanguageList(db);
  std::string lang = GetVariable(db, "LangID", "");
  if (lang.empty()) {
    const LanguageList& list = e.languages;
    auto indexOf = [&list](const std::string& id) {
      for (size_t i = 0; i < list.size(); ++i)
        if (SameText(list[i].first, id)) return static_cast<int>(i);
      return -1;
    };
    // With the list DEU, ENU and a user language FRA, the first search gives -1 and the second 1,
    // so ENU is taken. With DEU, ITA both fail and entry 0, DEU, is used, as it is when automatic
    // selection is off.
    int index = 0;
    if (GetVariableBool(db, "AutoSelectLanguage", true)) {
      index = indexOf(GetVariable(db, "UserLangID", "ENU"));
      if (index < 0) index = indexOf("ENU");
      if (index < 0) index = 0;
    }
    if (static_cast<size_t>(index) < list.size()) lang = list[index].first;
  }
  SetLanguage(e, db, lang);

  if (!run.instanceMutex) {
    e.boxes.Warning(FormatMessageText(EngineString(db, 21), {GetVariable(db, "AppName", "")}));
    return false;
  }
  return true;
}

}  // namespace ky
