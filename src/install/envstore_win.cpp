/*
 * Reads and writes environment variables that outlast the process: registry values under the
 * machine or the user key, or, on Windows 9x, a startup batch file. There the system flag plays no
 * part.
 */
#include "install/envstore.h"

#include "install/pathlist.h"
#include "sys/environment.h"
#include "sys/fileinfo.h"
#include "sys/fileutils.h"
#include "sys/paths.h"
#include "sys/registry.h"
#include "sys/sysinfo.h"

namespace ky {

const char* EnvironmentKey(bool system) {
  return system ? "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment" : "HKCU\\Environment";
}

std::string GetEnvVar(const std::string& name, bool system, bool expand) {
  if (name.empty()) return std::string();
  if (IsWin9x()) return ProcessEnvironmentVariable(name);
  const char* key = EnvironmentKey(system);
  if (GetParamType(key, name) == kRegExpandSz) return ReadParamString(key, name, "", expand);
  return ReadParam(key, name, "");
}

bool SetBatchEnvVar(const std::string& batchFile, const std::string& name, const std::string& value) {
  const std::string folder = ExtractFilePath(batchFile);
  // The new text goes to a separate file in the same folder first, so a failed save leaves the
  // batch file as it was.
  const std::string fresh = folder + UniqueName(folder, "", ".bat", false);
  std::string old;
  const bool existed = FileExists(batchFile);
  // Going on after a failed read would write a file that has lost its other lines.
  if (existed && !LoadFile(batchFile, old)) return false;
  if (!SaveFile(fresh, RewriteBatchEnvironment(old, name, value))) {
    DeleteFile(fresh);
    return false;
  }
  if (existed && !DeleteFile(batchFile)) {
    DeleteFile(fresh);
    return false;
  }
  return RenameFile(fresh, batchFile);
}

bool SetEnvVar(const std::string& name, const std::string& value, bool system) {
  if (name.empty()) return true;
  if (IsWin9x()) return SetBatchEnvVar("c:\\autoexec.bat", name, value);
  const char* key = EnvironmentKey(system);
  // An empty value means removal; a variable that is already absent counts as success.
  if (value.empty()) return !ParamExists(key, name) || DeleteParam(key, name);
  // An expandable value keeps its type, so that references like %SystemRoot% in it are still
  // expanded.
  if (GetParamType(key, name) == kRegExpandSz) return WriteParamExpandString(key, name, value);
  return WriteParamString(key, name, value);
}

}  // namespace ky
