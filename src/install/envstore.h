// The persistent environment: the registry on the Windows NT family (the system's variables
// under HKLM, the user's under HKCU), the start-up batch file "c:\autoexec.bat" on Windows
// 95/98/Me.
#pragma once

#include <string>

namespace ky {

// The stored value: on Windows 95/98/Me the running process's variable; otherwise the
// registry value (a REG_EXPAND_SZ value expanded only with expand). Empty for an empty name.
std::string GetEnvVar(const std::string& name, bool system, bool expand);

// Sets the stored value (an empty value deletes it): on the NT family REG_EXPAND_SZ when the
// value was of that type, else REG_SZ; on Windows 95/98/Me the start-up batch file is
// rewritten. An empty name does nothing (true).
bool SetEnvVar(const std::string& name, const std::string& value, bool system);

// The start-up batch file rewritten to set name to value (an empty value removes its line):
// the new text goes to a new ".bat" file beside it, which then replaces the old one. False
// when the old file could not be deleted (the new one is removed) or the rename failed.
bool SetBatchEnvVar(const std::string& batchFile, const std::string& name, const std::string& value);

// The registry key of the system's or the user's variables.
const char* EnvironmentKey(bool system);

}  // namespace ky
