// Starting programs and documents, and waiting for them while window messages are handled.
#pragma once

#include <cstdint>
#include <string>

namespace ky {

// The window state a started program is asked to show.
enum class TShowWindow { Normal, MinNoActive, Maximized, Hidden };

// When the file exists and its extension is ".exe", ".com", ".bat", ".pif" or ".lnk" (any
// case), the process is created with the command line "file" arguments (the file without
// its outer double quotes), trimmed; a ".pif" or ".lnk" that cannot be created as a process
// is opened through the shell instead. Anything else is opened through the shell with its
// default action, owned by `owner`. The folder loses its outer double quotes and is trimmed;
// empty means the current folder. Then the caller waits, handling its window messages every
// 100 milliseconds, until the process ends or StopWaitingForPrograms is called.
// The answer is the exit code; -1 when nothing could be started; 0 when the wait was given
// up, and when the shell started something without a process to wait for.
int32_t RunAndWait(void* owner, const std::string& file, const std::string& arguments, TShowWindow show,
                   const std::string& folder);

// Opens the file through the shell with its default action and goes on at once. The answer
// is the shell's: above 32 on success, else an error code (0 to 32).
int32_t ShellOpen(void* owner, const std::string& file, const std::string& parameters, const std::string& folder,
                  TShowWindow show);

// Process-wide: every RunAndWait in progress, and every later one, stops waiting (the
// session is ending). ResumeWaitingForPrograms clears it again (tests).
void StopWaitingForPrograms();
void ResumeWaitingForPrograms();
bool WaitingForProgramsStopped();

}  // namespace ky
