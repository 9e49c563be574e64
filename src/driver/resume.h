// Suspending a run for a restart and resuming it afterwards: the saved state, the copy of the
// runtime in the user's temporary folder, and the RunOnce registration that starts it at the
// next logon.
#pragma once

#include <string>

#include "model/enums.h"

namespace ky {

class TEngine;
class TkyMainDatabase;

inline constexpr const char kRunOnceKey[] = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\";

// Sets InstallState and InstallStateData, writes the four state files into the working folder
// (the first failure ends the writing, unreported) and sets the stop flag.
void SaveRunState(TEngine& e, TkyMainDatabase* db, TkyInstallState state, const std::string& data);

// Reads the four state files of folder into the main database and the engine context's records;
// false at the first that is missing, damaged or foreign.
bool LoadRunState(TEngine& e, TkyMainDatabase* db, const std::string& folder);

// True when the folder holds at least one of the state files: the working folder of a
// suspended run. A folder with none of them is not the engine's to remove.
bool HoldsRunState(const std::string& folder);

// The end step of a run that succeeded so far: the replacements of files in use are
// scheduled; a suspended run copies "Resume.exe" to the user's temporary folder as
// "ky??????.exe" and registers it under RunOnce. False (after "Cannot prepare for resuming.")
// when the copy or the registration cannot be made.
bool FinishRun(TEngine& e);

// The registered command: the copy, the working folder without its trailing backslash and
// the setup file, each in double quotes.
std::string ResumeCommandLine(const std::string& copy, const std::string& workFolder, const std::string& setupFile);

// True when program is a resume copy made by FinishRun ("ky??????.exe" in the user's
// temporary folder); only such a copy deletes itself at the end of its run.
bool IsResumeCopy(const std::string& program);

// Windows asks to end the session: while a run-app waits (InstallState set, not resuming,
// NoReboot false) the state is saved once, the wait is given up and Reboot becomes true.
// The session end itself is always refused by the window procedure.
void OnQueryEndSession(TEngine& e, TkyMainDatabase* db);

}  // namespace ky
