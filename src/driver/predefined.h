// The predefined variables: what the running system, the screen, the languages, the
// environment and an earlier installation of the product say, set as project variables.
#pragma once

#include <string>

namespace ky {

class TEngine;
class TkyMainDatabase;

// The product's Add/Remove Programs key ("HKLM\...\Uninstall\" + AppID, or the same under
// HKCU when that does not exist) and whether it exists.
struct ProductKey {
  std::string path;
  bool exists = false;
};
ProductKey InstalledKey(TkyMainDatabase* db);

// True when the folder of the setup file is the installed uninstaller's folder.
bool IsFromInstalledCopy(const std::string& setupFile, TkyMainDatabase* db);

// The folder, date and outside-product variables.
void SetFolderVariables(TkyMainDatabase* db);

// Every predefined variable, the install mode from the command line included. False when the
// command line was rejected (the exit code is then -2).
bool SetPredefinedVariables(TEngine& e, TkyMainDatabase* db);

}  // namespace ky
