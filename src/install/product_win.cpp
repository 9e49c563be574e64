/*
 * Makes an installed product maintainable: copies the uninstaller, fills the product's Add/Remove
 * Programs key and saves the silent settings. RegisterProduct first settles the root of the key,
 * HKLM or HKCU, then writes the values below it, fills the caller's TkySilentSettings from the
 * database, saves it beside the install log and last stores that file's path in the key. Registry
 * values go through TInstallChanges without being logged, whereas the enabled features are entered
 * in the install log.
 */
#include "install/product.h"

#include "install/productkey.h"

#include "expr/substitute.h"
#include "install/changes.h"
#include "install/installlog.h"
#include "install/selection.h"
#include "model/access.h"
#include "model/condition.h"
#include "model/database.h"
#include "model/features.h"
#include "model/variable.h"
#include "sys/paths.h"

namespace ky {


const char* const kSilentExcludedVariables[] = {
    "PackAlgorithmVersion", "DisableRepair", "DisableRollback", "AppID", "AppName", "CompanyName", "AppHomeURL",
    "AppVersion", "AppIcon", "AppSupportContact", "AppSupportURL", "AppSupportPhone", "AppReadme", "AppUpdateURL",
    "AppComments", "Languages", "AutoSelectLanguage", "Uninstall", "LogFile", "SupportedOS", "MinOSVersion",
    "AdminRights", "Reboot", "NoReboot", "RemoveOldReferences", "PswCheckHash", "InstallPlatform", "SilentMode",
    "Charset", "SNK_Key_Value", "SNK_Key_Hash", "BuildTimeStamp", "EventParams", "EventResult"};
// Derived from the array, so a name added above is counted without another edit.
const int kSilentExcludedCount = static_cast<int>(sizeof(kSilentExcludedVariables) / sizeof(*kSilentExcludedVariables));

bool InstallUninstaller(TPassContext& ctx, const std::string& source, const std::string& target) {
  TInstallChanges changes(ctx.Actions);
  // Without a runtime copy there is nothing to install, which is not an error.
  if (!changes.FileExists(source)) return true;
  // The folders first, so that a rollback removes the program before its folders.
  changes.CreateFolder(ExtractFilePath(target), true, "");
  // Not logged: the uninstallation removes its own program. One in use: the copy waits in
  // the temporary file for the next restart.
  if (!changes.InstallFile(source, target, TkyFlags{TkyFlag::dont_log}, "")) {
    ctx.Host.Error("Cannot copy system file \"" + target + "\".");
    return false;
  }
  return true;
}

namespace {

// A value of the product's key: recorded for a rollback, never logged (the uninstallation
// removes the key itself).
bool WriteProductText(TPassContext& ctx, const std::string& key, const std::string& valueName,
                      const std::string& text) {
  return TInstallChanges(ctx.Actions).WriteUnloggedRegValue(key, valueName, kRegSz, text, "");
}

}  // namespace

void WriteProductValue(TPassContext& ctx, const std::string& key, const std::string& valueName,
                       const std::string& variable, const std::string& fallback) {
  // The variable wins and the fallback is expanded only when it gives no text. DisplayName thus
  // takes UninstallDisplayName, or else the expansion of "%AppName%"; if that is empty too, no
  // value is written.
  std::string text = variable.empty() ? std::string() : GetVariable(ctx.Db, variable, "");
  if (text.empty() && !fallback.empty()) text = ParseTextDefault(ctx.Db, 0, fallback);
  if (!text.empty()) WriteProductText(ctx, key, valueName, text);
}

namespace {

// Rebuilds the settings from the database. Reset comes first because the object belongs to the
// caller and may hold earlier content. The call also changes the install log, where each enabled
// feature is entered.
void FillSilentSettings(TPassContext& ctx, TkySilentSettings& silent) {
  TkyMainDatabase* db = ctx.Db;
  silent.Reset();
  // The project's variables whose condition holds (run-time facts are never saved), less the
  // product's own settings.
  TkyVariables& vars = *silent.Variables;
  for (int i = 0; i < db->Variables->Count(); ++i) {
    TkyVariable* v = db->Variables->Item(i);
    if (v->Transient || !CheckCondition(*v)) continue;
    vars.AddNew<TkyVariable>()->Assign(*v);
  }
  // The inner loop runs backwards so that a deletion does not shift the entries still to be
  // checked; names are compared ignoring case, and duplicates go as well.
  for (int k = 0; k < kSilentExcludedCount; ++k)
    for (int i = vars.Count() - 1; i >= 0; --i)
      if (SameText(vars.Item(i)->Name, kSilentExcludedVariables[k])) vars.Delete(i);
  silent.ActiveInstallType = db->ActiveInstallType;
  ForEachVisibleFeature(db, [&](TkyFeature* f) {
    if (State(*f) != fsEnabled) return;
    silent.Features->AddNew<TkyFeature>()->ID = f->ID;
    ctx.Actions.LogInstalledFeature(f->ID);
  });
}

}  // namespace

std::string RegisterProduct(TPassContext& ctx, TkySilentSettings& silent, const TProductPaths& paths) {
  TkyMainDatabase* db = ctx.Db;
  const std::string appID = GetVariable(db, "AppID", "App");
  std::string key = std::string("HKLM") + kUninstallKeyPath + appID;
  // Writing the empty unnamed value also tests whether HKLM can be written; if it fails, this and
  // all later values go below HKCU.
  if (!WriteProductText(ctx, key, "", "")) {
    key = std::string("HKCU") + kUninstallKeyPath + appID;
    WriteProductText(ctx, key, "", "");
  }
  const bool modern = paths.MajorVersion >= 5;
  const std::string uninstaller = paths.UninstallFolder + "Uninstall.exe";
  // Both paths are quoted because either may hold blanks, as in "C:\My App\Uninstall.exe" "C:\My
  // App\install.log". From version 5 on, UninstallString adds " -u", which sets it apart from
  // ModifyPath.
  const std::string command = "\"" + uninstaller + "\" \"" + ctx.Log.Path() + "\"";
  WriteProductValue(ctx, key, "DisplayName", "UninstallDisplayName", "%AppName%");
  if (modern) WriteProductText(ctx, key, "ModifyPath", command);
  WriteProductText(ctx, key, "UninstallString", modern ? command + " -u" : command);
  WriteProductValue(ctx, key, "InstallLocation", "InstallPath", "");
  WriteProductValue(ctx, key, "InstallSource", "SourcePath", "");
  if (!paths.SetupFile.empty()) WriteProductText(ctx, key, "InstallSourceFile", paths.SetupFile);
  static const char* const kValues[][2] = {
      {"InstallDate", "Date"},          {"DisplayIcon", "AppIcon"},          {"Publisher", "CompanyName"},
      {"URLInfoAbout", "AppHomeURL"},   {"DisplayVersion", "AppVersion"},    {"Contact", "AppSupportContact"},
      {"HelpLink", "AppSupportURL"},    {"HelpTelephone", "AppSupportPhone"}, {"Readme", "AppReadme"},
      {"URLUpdateInfo", "AppUpdateURL"}, {"Comments", "AppComments"},        {"BuildTimeStamp", "BuildTimeStamp"}};
  // Each pair is a value name and the variable it comes from; a variable without text leaves its
  // value out.
  for (const auto& v : kValues) WriteProductValue(ctx, key, v[0], v[1], "");

  FillSilentSettings(ctx, silent);
  const std::string silentFile = ChangeFileExt(ctx.Log.Path(), ".sss");
  // Must come before the save, so that the file action deals with an existing file before
  // SaveToFile writes the new one. A log "X.log" gives "X.sss".
  TInstallChanges(ctx.Actions).PrepareFile(silentFile, TkyFlags{TkyFlag::dont_log}, "");
  silent.SaveToFile(silentFile, "silentsettings");
  WriteProductText(ctx, key, "SilentSettings", silentFile);
  return key;
}

}  // namespace ky
