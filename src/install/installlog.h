// The install log: an INI file (by default "install.log" in the uninstall folder) into which
// a successful installation writes what it changed, for the uninstaller and the maintenance
// modes. Its path and whether logging is on are shared by every writer.
#pragma once

#include <cstdint>
#include <string>

namespace ky {

class TInstallSystem;
class TkyMainDatabase;

// The kinds of component sections, in the order that numbers them 1 to 12.
enum class TLogSection : std::uint8_t {
  CopyFiles = 1, AddReg, AddIni, Shortcuts, CreateDirs, CreateKeys, RegServers, RegFonts, SharedFiles,
  PreRunApp, RunApp, SharedAssemblies,
};
// "CopyFiles" ... "SharedAssemblies".
const char* LogSectionName(TLogSection kind);
// The kind named by a section kind text (ignoring case); 0 for any other text.
int LogSectionKind(const std::string& kindName);
// The section of a component: "ID.Kind", or the kind alone without a component.
std::string ComponentSection(const std::string& cmpID, TLogSection kind);

// Record keys.
// AddReg: the key path without outer double quotes, with a trailing backslash, then the
// value name in single quotes.
std::string RegLogKey(const std::string& key, const std::string& param);
// AddIni: "'file','section','key'".
std::string IniLogKey(const std::string& file, const std::string& section, const std::string& key);
// PreRunApp / RunApp: "'cmdline','args','folder',show,'message',wait,check" (show 0 hidden,
// 1 normal, 2 maximised, 3 minimised; wait and check 1 or 0).
std::string RunAppLogKey(const std::string& cmdLine, const std::string& args, const std::string& folder,
                         int32_t showCode, const std::string& message, bool wait, bool checkExitCode);

class TInstallLog {
public:
  TInstallLog() = default;
  explicit TInstallLog(TInstallSystem& system) : system_(&system) {}

  // The system the log file is written through (without one nothing is written or read).
  void SetSystem(TInstallSystem* system) { system_ = system; }
  TInstallSystem* System() const { return system_; }
  // The database whose "InstallMode" decides the append mode of file and folder records
  // (none: every record looks its key up).
  void SetDatabase(TkyMainDatabase* db) { db_ = db; }

  const std::string& Path() const { return path_; }
  void SetPath(const std::string& path) { path_ = path; }
  // Sets logging on (never cleared during a run).
  void EnableLog() { enabled_ = true; }
  // Logging on and a log path.
  bool LogEnabled() const { return enabled_ && !path_.empty(); }

  // Writes the entry when LogEnabled. Failures are not reported.
  void WriteLogEntry(const std::string& section, const std::string& key, const std::string& value);
  // The same for file and folder records: during a first installation ("InstallMode" 0) the
  // key is appended without looking for an existing one.
  void WriteListEntry(const std::string& section, const std::string& key, const std::string& value);
  // When LogEnabled: whether the section has the key; false otherwise.
  bool LogEntryExists(const std::string& section, const std::string& key);
  // The plug-in record: when LogEnabled, section and record are expanded in the database's
  // context, the record is split at its first "=" into key and value and written.
  void AddLogRecord(const std::string& section, const std::string& record);
  // The plug-in deletion: the key of the section, or the whole section for an empty key;
  // nothing for an empty section. Not bound to LogEnabled.
  void DeleteLogRecord(const std::string& section, const std::string& key);
  // The records written at once by the passes (when LogEnabled): a shared file counted for a
  // component, and whether it was; a program recorded for the uninstallation (kind PreRunApp
  // or RunApp, key from RunAppLogKey).
  void LogSharedFile(const std::string& cmpID, const std::string& path);
  bool SharedFileLogged(const std::string& cmpID, const std::string& path);
  void LogRunApp(const std::string& cmpID, TLogSection kind, const std::string& key);
  // The installation's own entries in "Strings" ("AppID", "AdminRights").
  void LogString(const std::string& key, const std::string& value) { WriteLogEntry("Strings", key, value); }

  // Unconditional write and read of the log file (the driver's language entry).
  void WriteEntry(const std::string& section, const std::string& key, const std::string& value);
  std::string ReadEntry(const std::string& section, const std::string& key, const std::string& def);

  // Back to the state at the engine's start: no path, logging off.
  void Clear();

private:
  void Write(const std::string& section, const std::string& key, const std::string& value, bool append);

  TInstallSystem* system_ = nullptr;
  TkyMainDatabase* db_ = nullptr;
  std::string path_;
  bool enabled_ = false;
};

// The path the driver uses before the installation: "LogFile", by default the uninstall
// folder's "install.log" as below (not stored).
std::string DriverLogPath(TkyMainDatabase* db);
// The path at the start of the installation: "LogFile"; when that is empty, the uninstall
// folder ("UninstallPath", default "%InstallPath%", with a trailing backslash) +
// "install.log", which is stored back into "LogFile".
std::string InstallationLogPath(TkyMainDatabase* db);

}  // namespace ky
