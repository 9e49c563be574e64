/*
 * Builds the section names and record keys of the install log and passes reads and writes on to
 * the attached system's INI functions. The key builders turn a registry value, an INI entry or a
 * program call into one text that serves as the INI key. The log object needs a system and a path
 * before anything reaches the file, and the gated writers also need logging switched on.
 * Exceptions from the INI calls end here, so a log that fails does not stop the installation. The
 * two path functions at the end choose the file from the database's variables.
 */
#include "install/installlog.h"

#include <exception>

#include "expr/substitute.h"
#include "install/installsystem.h"
#include "model/access.h"
#include "model/database.h"
#include "sys/paths.h"

namespace ky {

namespace {

// Indexed by kind minus 1, so the order must match TLogSection: CopyFiles (1) is entry 0,
// SharedAssemblies (12) is entry 11. A new kind also needs the loop bound in LogSectionKind
// raised.
constexpr const char* kSectionNames[] = {"CopyFiles",  "AddReg",     "AddIni",      "Shortcuts",
                                         "CreateDirs", "CreateKeys", "RegServers",  "RegFonts",
                                         "SharedFiles", "PreRunApp", "RunApp",      "SharedAssemblies"};

}  // namespace

// Expects a real kind, 1 to 12. The 0 that LogSectionKind returns for an unknown text must not be
// cast and passed here, as it would index before the array.
const char* LogSectionName(TLogSection kind) { return kSectionNames[static_cast<int>(kind) - 1]; }

int LogSectionKind(const std::string& kindName) {
  for (int i = 0; i < 12; ++i)
    if (SameText(kindName, kSectionNames[i])) return i + 1;
  return 0;
}

std::string ComponentSection(const std::string& cmpID, TLogSection kind) {
  return cmpID.empty() ? std::string(LogSectionName(kind)) : cmpID + "." + LogSectionName(kind);
}

std::string RegLogKey(const std::string& key, const std::string& param) {
  return NormalPath(key) + "'" + param + "'";
}

std::string IniLogKey(const std::string& file, const std::string& section, const std::string& key) {
  return "'" + file + "','" + section + "','" + key + "'";
}

// For example, "a.exe" with "/s" in "C:\T", shown normally, no message, waited for, exit code
// unchecked, gives 'a.exe','/s','C:\T',1,'',1,0.
std::string RunAppLogKey(const std::string& cmdLine, const std::string& args, const std::string& folder,
                         int32_t showCode, const std::string& message, bool wait, bool checkExitCode) {
  return "'" + cmdLine + "','" + args + "','" + folder + "'," + std::to_string(showCode) + ",'" + message + "'," +
         (wait ? "1" : "0") + "," + (checkExitCode ? "1" : "0");
}

// Does not check the path or whether logging is on: each caller does that first.
void TInstallLog::Write(const std::string& section, const std::string& key, const std::string& value, bool append) {
  if (!system_) return;
  try {
    system_->IniWrite(path_, section, key, value, append);
  } catch (const std::exception&) {
    // A log that cannot be written is not reported.
  }
}

void TInstallLog::WriteLogEntry(const std::string& section, const std::string& key, const std::string& value) {
  if (LogEnabled()) Write(section, key, value, false);
}

void TInstallLog::WriteListEntry(const std::string& section, const std::string& key, const std::string& value) {
  if (!LogEnabled()) return;
  // An unset InstallMode counts as 0, a first installation. Without a database the result is
  // false, so the key is looked up.
  const bool firstInstallation = db_ != nullptr && GetVariableInt(db_, "InstallMode", 0) == 0;
  Write(section, key, value, firstInstallation);
}

bool TInstallLog::LogEntryExists(const std::string& section, const std::string& key) {
  if (!LogEnabled() || !system_) return false;
  try {
    // The default "=" tells a missing key from one with an empty value, which is how LogSharedFile
    // and LogRunApp store their records.
    return system_->IniRead(path_, section, key, "=") != "=";
  } catch (const std::exception&) {
    return false;
  }
}

void TInstallLog::AddLogRecord(const std::string& section, const std::string& record) {
  if (!LogEnabled()) return;
  std::string s = section, r = record;
  // Expanded before the split, so a "=" that comes out of a variable can be the one that separates
  // key and value.
  if (db_) {
    s = ParseTextDefault(db_, 0, section);
    r = ParseTextDefault(db_, 0, record);
  }
  // "a=b=c" gives key "a" and value "b=c"; a record without "=" becomes a key with an empty value.
  const size_t eq = r.find('=');
  if (eq == std::string::npos)
    Write(s, r, "", false);
  else
    Write(s, r.substr(0, eq), r.substr(eq + 1), false);
}

void TInstallLog::DeleteLogRecord(const std::string& section, const std::string& key) {
  if (section.empty() || path_.empty() || !system_) return;
  try {
    if (key.empty())
      system_->IniEraseSection(path_, section);
    else
      system_->IniDeleteKey(path_, section, key);
  } catch (const std::exception&) {
    // as for writes: not reported
  }
}

void TInstallLog::LogSharedFile(const std::string& cmpID, const std::string& path) {
  WriteLogEntry(ComponentSection(cmpID, TLogSection::SharedFiles), path, "");
}

bool TInstallLog::SharedFileLogged(const std::string& cmpID, const std::string& path) {
  return LogEntryExists(ComponentSection(cmpID, TLogSection::SharedFiles), path);
}

void TInstallLog::LogRunApp(const std::string& cmpID, TLogSection kind, const std::string& key) {
  WriteLogEntry(ComponentSection(cmpID, kind), key, "");
}

// Needs only a path, because RunInstallation carries the language entry over before it calls
// EnableLog.
void TInstallLog::WriteEntry(const std::string& section, const std::string& key, const std::string& value) {
  if (!path_.empty()) Write(section, key, value, false);
}

std::string TInstallLog::ReadEntry(const std::string& section, const std::string& key, const std::string& def) {
  if (path_.empty() || !system_) return def;
  try {
    return system_->IniRead(path_, section, key, def);
  } catch (const std::exception&) {
    return def;
  }
}

// The attached system and database are kept.
void TInstallLog::Clear() {
  path_.clear();
  enabled_ = false;
}

std::string DriverLogPath(TkyMainDatabase* db) {
  // The installation's own rule: a maintenance run of a product with its own uninstall folder
  // finds the log there.
  const std::string path = GetVariable(db, "LogFile", "");
  return path.empty() ? NormalPath(GetVariable(db, "UninstallPath", "%InstallPath%")) + "install.log" : path;
}

std::string InstallationLogPath(TkyMainDatabase* db) {
  std::string path = GetVariable(db, "LogFile", "");
  if (path.empty()) {
    path = NormalPath(GetVariable(db, "UninstallPath", "%InstallPath%")) + "install.log";
    // Stored so that later calls, DriverLogPath included, get this same path even if UninstallPath
    // changes afterwards.
    SetVariable(db, "LogFile", path);
  }
  return path;
}

}  // namespace ky
