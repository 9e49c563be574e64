// The passes after the file step that register what it installed: COM servers and type
// libraries (RegServers), and fonts (RegFonts).
#pragma once

#include <string>

#include "model/enums.h"

namespace ky {

struct TInstallRun;

// Self-registration of a server file: in process, or in the 64-bit mode through the working
// folder's "comregc.exe" (true when the server or the type library run succeeded).
bool RegisterServer(const std::string& workFolder, const std::string& path);
bool UnregisterServer(const std::string& workFolder, const std::string& path);

// Every file action with reg_server, in list order; false after "Cannot register "%s"."
bool RegServersPass(TInstallRun& run);
// Every file action with reg_font and a font name; false after "Cannot register font "%s"."
bool RegFontsPass(TInstallRun& run);
// Installs the font file waiting in tempFile as destination and registers it under the
// fonts key (a clashing file name gets a numbered one). True only when it was installed.
bool InstallFont(TInstallRun& run, const std::string& fontName, const std::string& tempFile, std::string destination,
                 const std::string& cmpID, TkyFlags flags);

}  // namespace ky
