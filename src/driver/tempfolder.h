// The user's temporary folder and the private working folder of a run.
#pragma once

#include <string>

namespace ky {

// The system's temporary path with a trailing "\"; when it is the current directory (neither
// TMP nor TEMP set), "C:\Temp\" on Windows NT or the Windows folder + "\Temp\" on Windows 9x.
std::string UserTempFolder();

class TEngine;

// Creates the working folder and starts making its three private subfolders (fonts,
// assemblies, backups) beside the main thread (the engine context's start-up work).
void CreateWorkFolder(TEngine& e);
// Waits for the subfolders and stores their paths in the engine context.
void TakeWorkSubfolders(TEngine& e);

}  // namespace ky
