/*
 * Starts programs and documents on Windows and waits for them while the caller's windows keep
 * working. RunAndWait cleans the path and folder, creates a process directly for the program
 * extensions, turns to the shell for the rest, and gives the process handle to a wait loop that
 * pumps messages. ShellOpen uses the shell alone and keeps no handle. One atomic flag, shared by
 * the whole process, ends the waits and stays set until it is cleared.
 */
#include "sys/process.h"

#include <atomic>
#include <vector>

#include "sys/win.h"

#include <shellapi.h>

#include "sys/fileutils.h"
#include "sys/handles.h"
#include "sys/paths.h"

namespace ky {

namespace {

std::atomic<bool> g_stopWaiting{false};

int ShowCommand(TShowWindow show) {
  switch (show) {
    case TShowWindow::MinNoActive: return SW_SHOWMINNOACTIVE;
    case TShowWindow::Maximized: return SW_SHOWMAXIMIZED;
    case TShowWindow::Hidden: return SW_HIDE;
    default: return SW_SHOWNORMAL;
  }
}

// Cuts the bytes 0 to 32 from both ends, so tabs and line breaks go too. The cast keeps bytes
// above 127 from counting as negative and being cut.
std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// The extension is taken from the file name alone, so a dot in a folder does not count:
// "C:\a.b\run" gives "", "Setup.EXE" gives ".exe".
std::string LowerExtension(const std::string& file) {
  std::string name = ExtractFileName(file);
  size_t dot = name.find_last_of('.');
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

const char* FolderOrNull(const std::string& folder) { return folder.empty() ? nullptr : folder.c_str(); }

// Handles the calling thread's window messages.
void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

int32_t WaitForProcess(HANDLE process) {
  while (!g_stopWaiting) {
    // Wakes when the process ends, when input arrives, or after 100 milliseconds, so the stop flag
    // is looked at even when no message comes.
    DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, 100, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) {
      DWORD code = 0;
      if (!GetExitCodeProcess(process, &code)) return -1;
      return static_cast<int32_t>(code);
    }
    if (r == WAIT_FAILED) return -1;
    PumpMessages();
  }
  // Reached only through the stop flag; the started program itself keeps running.
  return 0;
}

bool CreateAsProcess(const std::string& file, const std::string& arguments, TShowWindow show,
                     const std::string& folder, WinHandle& process) {
  // The quotes keep a path with spaces together as one argument; trimming removes the space left
  // over when there are no arguments.
  std::string command = Trimmed("\"" + file + "\" " + arguments);
  // CreateProcessA wants a writable, NUL-terminated command line, hence the copy.
  std::vector<char> buffer(command.begin(), command.end());
  buffer.push_back('\0');
  STARTUPINFOA si{};
  si.cb = sizeof si;
  // Without this flag Windows ignores wShowWindow.
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(ShowCommand(show));
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, FolderOrNull(folder), &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  process.reset(pi.hProcess);
  return true;
}

// False when the shell could not open the file; `process` stays empty when it started
// nothing the caller can wait for.
bool OpenThroughShell(void* owner, const std::string& file, const std::string& arguments, TShowWindow show,
                      const std::string& folder, WinHandle& process) {
  SHELLEXECUTEINFOA sei{};
  sei.cbSize = sizeof sei;
  // The first flag asks for a process handle to wait on; the second suppresses the shell's error
  // boxes, so a failure shows only in the result.
  sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  sei.hwnd = static_cast<HWND>(owner);
  sei.lpFile = file.c_str();
  sei.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
  sei.lpDirectory = FolderOrNull(folder);
  sei.nShow = ShowCommand(show);
  if (!ShellExecuteExA(&sei)) return false;
  process.reset(sei.hProcess);
  return true;
}

}  // namespace

int32_t RunAndWait(void* owner, const std::string& file, const std::string& arguments, TShowWindow show,
                   const std::string& folder) {
  const std::string path = Unquote(file);
  const std::string dir = Trimmed(Unquote(Trimmed(folder)));
  const std::string ext = LowerExtension(path);
  const bool program = ext == ".exe" || ext == ".com" || ext == ".bat" || ext == ".pif" || ext == ".lnk";
  WinHandle process;
  bool started = false;
  if (program && FileExists(path)) started = CreateAsProcess(path, arguments, show, dir, process);
  // An existing .exe, .com or .bat that could not be created is not tried again here and ends in
  // -1. A program name that is no existing file, such as a bare "notepad.exe", still goes to the
  // shell, which does its own search.
  if (!started && (!program || !FileExists(path) || ext == ".pif" || ext == ".lnk")) {
    started = OpenThroughShell(owner, path, arguments, show, dir, process);
    if (started && !process) return 0;
  }
  if (!started) return -1;
  return WaitForProcess(process.get());
}

int32_t ShellOpen(void* owner, const std::string& file, const std::string& parameters, const std::string& folder,
                  TShowWindow show) {
  const std::string dir = Trimmed(Unquote(Trimmed(folder)));
  HINSTANCE r = ShellExecuteA(static_cast<HWND>(owner), nullptr, file.c_str(),
                              parameters.empty() ? nullptr : parameters.c_str(), FolderOrNull(dir), ShowCommand(show));
  auto value = reinterpret_cast<intptr_t>(r);
  // The shell's success value is pointer-sized, so anything above 32 becomes 33 rather than being
  // cut to 32 bits.
  return value > 32 ? 33 : static_cast<int32_t>(value);
}

void StopWaitingForPrograms() { g_stopWaiting = true; }
void ResumeWaitingForPrograms() { g_stopWaiting = false; }
bool WaitingForProgramsStopped() { return g_stopWaiting; }

}  // namespace ky
