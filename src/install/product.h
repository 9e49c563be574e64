// The product made maintainable at the end of a successful installation with uninstall data:
// the uninstaller program, the Add/Remove Programs entry, the silent-settings file with the
// installed features and the user's values, and the installed features in the install log.
#pragma once

#include "install/productkey.h"

#include <string>

#include "install/passhost.h"

namespace ky {

class TkySilentSettings;


// The runtime copy `source` installed as the uninstaller `target`: an earlier uninstaller
// backed up (not listed in the log), the folder created, the copy made. A missing source
// gives true; a failed copy shows "Cannot copy system file "%s"." and gives false.
bool InstallUninstaller(TPassContext& ctx, const std::string& source, const std::string& target);

// What RegisterProduct writes besides the project's variables.
struct TProductPaths {
  std::string UninstallFolder;  // with a trailing backslash: "Uninstall.exe" is there
  std::string SetupFile;        // the setup file of this run ("InstallSourceFile")
  uint32_t MajorVersion = 5;    // the system's: 5 and later get "ModifyPath" and " -u"
};

// The Add/Remove Programs key under HKLM (under HKCU when HKLM cannot be written) with the
// values of the product, the silent-settings file (the log path with ".sss") written through
// a file action, and every installed feature (state 1) in the silent settings and in the log
// section "InstalledFeature". Failed value writes are not reported. The key used.
std::string RegisterProduct(TPassContext& ctx, TkySilentSettings& silent, const TProductPaths& paths);

// Writes the value of the product key: the variable's text (none for an empty name), or the
// expansion of the fallback when that is empty; nothing when the text is empty.
void WriteProductValue(TPassContext& ctx, const std::string& key, const std::string& valueName,
                       const std::string& variable, const std::string& fallback);

// The names never saved in the silent-settings file, in the order they are taken out.
extern const char* const kSilentExcludedVariables[];
extern const int kSilentExcludedCount;

}  // namespace ky
