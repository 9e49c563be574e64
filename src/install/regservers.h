// The passes after the file step that register what it installed: COM servers and type
// libraries (RegServers), and fonts (RegFonts).
#pragma once

#include <string>

#include "model/enums.h"

namespace ky {

struct TInstallRun;

// Every file action with reg_server, in list order, registered through the install system
// (in process, or in the 64-bit mode through the working folder's "comregc.exe", as the
// engine connected it); false after "Cannot register "%s"."
bool RegServersPass(TInstallRun& run);
// Every file action with reg_font and a font name; false after "Cannot register font "%s"."
bool RegFontsPass(TInstallRun& run);
// Installs the font file waiting in tempFile as destination and registers it under the
// fonts key (a clashing file name gets a numbered one). True only when it was installed.
bool InstallFont(TInstallRun& run, const std::string& fontName, const std::string& tempFile, std::string destination,
                 const std::string& cmpID, TkyFlags flags);

}  // namespace ky
