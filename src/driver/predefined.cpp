/*
 * Fills the main database with the variables that describe this computer, the installed copy of
 * the product and the current run. SetPredefinedVariables sets the folder variables first, then
 * looks up the product's uninstall key, and uses what it finds there to judge the command line. If
 * the command line is refused, the run stops with the remaining variables unset. Special folders
 * and screen facts are registered as callbacks, so they cost nothing unless read.
 */
#include "driver/predefined.h"

#include <memory>

#include "install/productkey.h"

#include "driver/engine.h"
#include "driver/envprobe.h"
#include "driver/envrules.h"
#include "model/access.h"
#include "model/database.h"
#include "sys/datetime.h"
#include "sys/paths.h"
#include "sys/registry.h"
#include "sys/security.h"
#include "sys/sysinfo.h"
#include "sys/win.h"
#include "ui/msgbox.h"

namespace ky {
namespace {


// Gives the root of a path without a trailing backslash: C:\Windows gives C:, and \\srv\share\dir
// gives \\srv\share. A network path with no folder after the share is returned whole, and any
// other form gives an empty string.
std::string DrivePart(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  if (path.rfind("\\\\", 0) == 0) {  // \\server\share
    size_t server = path.find('\\', 2);
    size_t share = server == std::string::npos ? server : path.find('\\', server + 1);
    return path.substr(0, share);
  }
  return std::string();
}

// Local time rather than UTC, so the Date variable follows the user's calendar day.
double Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return EncodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

// One variable read from the registry: the key and value to look in, and the text used when
// nothing is found. That text may itself refer to other variables by %name%.
struct RegistryFolder {
  const char* variable;
  const char* key;
  const char* value;
  const char* defaultValue;
};

const RegistryFolder kRegistryFolders[] = {
    {"ProgramFiles", "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\", "ProgramFilesDir",
     "%BootDrive%\\Program Files"},
    {"CommonFiles", "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\", "CommonFilesDir",
     "%ProgramFiles%\\Common Files"},
    {"Office97", "HKLM\\SOFTWARE\\Microsoft\\Office\\8.0\\Common\\InstallRoot\\", "OfficeBin",
     "%ProgramFiles%\\Microsoft Office\\Office"},
    {"Office2000", "HKLM\\SOFTWARE\\Microsoft\\Office\\9.0\\Common\\InstallRoot\\", "Path",
     "%ProgramFiles%\\Microsoft Office\\Office"},
};

// A value that is present but empty counts as missing, so the fallback replaces it as well.
std::string ValueOr(const std::string& key, const std::string& value, const std::string& fallback) {
  std::string v = ReadParam(key, value, std::string());
  return v.empty() ? fallback : v;
}

}  // namespace

// The machine-wide key takes precedence over the per-user one. When neither exists, path still
// names the per-user key and exists is false, so callers must test exists rather than path.
ProductKey InstalledKey(TkyMainDatabase* db) {
  const std::string appID = GetVariable(db, "AppID", "App");
  ProductKey key;
  key.path = "HKLM" + std::string(kUninstallKeyPath) + appID;
  if (!KeyExists(key.path)) key.path = "HKCU" + std::string(kUninstallKeyPath) + appID;
  key.exists = KeyExists(key.path);
  return key;
}

// Depends on InstalledAppUninstallPath, so SetPredefinedVariables has to set that variable first.
// NormalPath gives the stored folder its closing backslash back, to match what ExtractFilePath
// returns.
bool IsFromInstalledCopy(const std::string& setupFile, TkyMainDatabase* db) {
  return SameText(ExtractFilePath(setupFile), NormalPath(GetVariable(db, "InstalledAppUninstallPath", "")));
}

void SetFolderVariables(TkyMainDatabase* db) {
  SetTransientVariable(db, "BootDrive",
                       DrivePart(ReadParam("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir", "")));
  SetTransientPathVariable(db, "Windows", WindowsFolder());
  SetTransientPathVariable(db, "System", SystemFolder());
  // The shell is asked for a special folder when its variable is first read.
  auto folders = std::make_shared<TSpecialFolderProbe>();
  // Each callback holds a share of the one probe, which keeps it alive after this function
  // returns. The index is captured by value because the loop variable is gone by then.
  for (int i = 0; i < kSpecialFolderCount; ++i)
    SetDeferredPathVariable(db, kSpecialFolders[i].variable, [folders, i] { return folders->Folder(i); });
  for (const auto& f : kRegistryFolders) SetTransientPathVariable(db, f.variable, ValueOr(f.key, f.value, f.defaultValue));
  const std::string bde = FirstWord(ReadParam("HKLM\\SOFTWARE\\Borland\\Database Engine", "DLLPATH", ""), ';');
  SetTransientPathVariable(db, "BDE", bde.empty() ? "%CommonFiles%\\Borland Shared\\BDE" : bde);
  SetTransientVariable(db, "Date", DateText(Now()));
  const std::string roots = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots\\";
  SetTransientPathVariable(db, "IIS_WWWRoot", FirstWord(ValueOr(roots, "/", "%BootDrive%\\wwwroot"), ','));
  SetTransientPathVariable(db, "IIS_Scripts", FirstWord(ValueOr(roots, "/Scripts", "%IIS_WWWRoot%\\scripts"), ','));
  const std::string templates = ReadParam("HKLM\\SOFTWARE\\Halvorn\\Ombrix\\2.0", "ProjectTemplatesPath", "");
  // With no templates path the variable stays empty; appending regardless would give \Images, a
  // folder at the root of the current drive.
  SetTransientPathVariable(db, "Images", templates.empty() ? std::string() : templates + "\\Images");
}

bool SetPredefinedVariables(TEngine& e, TkyMainDatabase* db) {
  SetFolderVariables(db);

  const ProductKey key = InstalledKey(db);
  // The recorded location replaces InstallPath only when the key really holds one, so a first
  // installation keeps the path already in the database.
  if (key.exists && ParamExists(key.path, "InstallLocation"))
    SetVariable(db, "InstallPath", ReadParam(key.path, "InstallLocation", GetVariable(db, "InstallPath", "")));
  SetTransientVariable(db, "AppInstalled", key.exists ? "1" : "0");
  SetTransientVariable(db, "InstalledAppVersion", ReadParam(key.path, "DisplayVersion", ""));
  SetTransientVariable(db, "InstalledAppPath", ReadParam(key.path, "InstallLocation", ""));
  // The folder of the recorded SilentSettings file stands for the place of the installed copy.
  // This has to precede the facts below, since IsFromInstalledCopy reads the variable.
  SetVariable(db, "InstalledAppUninstallPath", RemoveBackslash(ExtractFilePath(ReadParam(key.path, "SilentSettings", ""))));

  InstalledFacts facts;
  facts.keyExists = key.exists;
  // Without an uninstall key there is no installed copy to run from, so the folders are not
  // compared at all.
  facts.fromInstalledCopy = key.exists && IsFromInstalledCopy(e.setupFile, db);
  facts.appVersion = GetVariable(db, "AppVersion", "");
  facts.displayVersion = ReadParam(key.path, "DisplayVersion", "");
  facts.useBuildTimeStamp = GetVariableBool(db, "UseBuildTimeStamp", false);
  facts.buildTimeStamp = GetVariable(db, "BuildTimeStamp", "");
  facts.installedBuildTimeStamp = ReadParam(key.path, "BuildTimeStamp", "");
  const CommandLineCheck check = CheckCommandLine(InstalledState(facts), e.commandLine);
  // The box is shown only if the check asks for it, but the exit code is -2 and the run is refused
  // either way.
  if (!check.accepted) {
    if (check.showBox) e.boxes.Error("Incorrect command line options specified.");
    e.exitCode = -2;
    return false;
  }
  // The database variables say what is disabled, while the engine keeps what is allowed, hence the
  // negation. Both actions are allowed when the variables are absent.
  e.allowModify = !GetVariableBool(db, "DisableAddRemove", false);
  e.allowRepair = !GetVariableBool(db, "DisableRepair", false);

  const SystemInfo& sys = GetSystemInfo();
  const std::string systemLang = SystemLanguageID(), userLang = UserLanguageID();
  SetTransientVariable(db, "InstallMode", std::to_string(check.installMode));
  SetTransientVariable(db, "MaintenanceMode", std::to_string(check.maintenanceMode));
  SetTransientVariable(db, "SystemLangID", systemLang);
  SetTransientVariable(db, "SystemCharset", std::to_string(LanguageCharset(systemLang)));
  SetTransientVariable(db, "UserLangID", userLang);
  SetTransientVariable(db, "UserCharset", std::to_string(LanguageCharset(userLang)));
  SetTransientPathVariable(db, "SourcePath", ExtractFilePath(e.setupFile));
  SetTransientVariable(db, "OSPlatform", sys.platform == OsPlatform::NT ? "NT" : "9X");
  SetTransientVariable(db, "OSVersion", OsVersionName(sys.kind));
  SetTransientVariable(db, "OS64", sys.is64 ? "1" : "0");
  SetTransientVariable(db, "QuickLaunch", "%AppData%\\Microsoft\\Internet Explorer\\Quick Launch");
  // The screen is asked when one of these is first read.
  auto screen = std::make_shared<TScreenProbe>();
  // Pairs with names by position, so both lists must keep the same order. The callback copies the
  // member pointer, because this array ends with the function while the shared probe lives on.
  int ScreenFacts::*const screenFacts[] = {&ScreenFacts::width, &ScreenFacts::height, &ScreenFacts::colorBits};
  const char* const names[] = {"ScreenWidth", "ScreenHeight", "ScreenColorBits"};
  for (int i = 0; i < 3; ++i)
    SetDeferredVariable(db, names[i], [screen, fact = screenFacts[i]] { return std::to_string(screen->Facts().*fact); });
  SetTransientVariable(db, "ParamStr", e.commandLine.ParamStr());

  // A SilentMode already in the database wins over the switch: a stored 0 stays 0 even with /s.
  // Only when it is absent does the switch decide between 1 and 0.
  SetVariableInt(db, "SilentMode", GetVariableInt(db, "SilentMode", e.commandLine.HasSwitch("s") ? 1 : 0));
  SetTransientVariable(db, "HasAdminRights", IsAdmin() ? "1" : "0");
  // Stores the reference itself rather than the present folder, and leaves a path that the
  // database already supplies alone.
  if (GetVariable(db, "UninstallPath", "").empty()) SetVariable(db, "UninstallPath", "%InstallPath%");

  SetTransientVariable(db, "IEVersion", IEVersionText(ReadParam("HKLM\\SOFTWARE\\Microsoft\\Internet Explorer", "Version", "")));
  std::vector<std::string> office;
  ListSubKeys("HKLM\\SOFTWARE\\Microsoft\\Office", office);
  SetTransientVariable(db, "MSOfficeVersion", MSOfficeVersionText(office));

  AddEnvironmentVariables(db, EnvironmentEntries());
  return true;
}

}  // namespace ky
