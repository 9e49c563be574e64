// kyrunapp.exe: the program the run-app tests start.
//   --record FILE   appends one line "folder|command line" (the working folder without its
//                   trailing backslash, the whole command line as the process got it)
//   --hold FILE MS  opens FILE without sharing and keeps it open MS milliseconds
//   --lock FILE     opens FILE without sharing and keeps it open until the program ends
//   --lock-read FILE  the same, letting others read it (it can be copied, not deleted)
//   --ready FILE    creates FILE (after the options before it are done)
//   --sleep MS      waits MS milliseconds
//   --exit N        ends with the exit code N (default 0)
//   --restart       asks Windows to restart (ExitWindowsEx, not forced), as a prerequisite does
// The options are read in any order; unknown words are ignored (they are the arguments under test).
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Words(const char* line) {
  std::vector<std::string> words;
  std::string w;
  bool quoted = false, any = false;
  for (const char* p = line; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      any = true;
    } else if ((*p == ' ' || *p == '\t') && !quoted) {
      if (any) words.push_back(w);
      w.clear();
      any = false;
    } else {
      w += *p;
      any = true;
    }
  }
  if (any) words.push_back(w);
  return words;
}

void AppendLine(const std::string& file, const std::string& line) {
  HANDLE h = CreateFileA(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
  CloseHandle(h);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const char* commandLine = GetCommandLineA();
  const std::vector<std::string> words = Words(commandLine);
  int exitCode = 0;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    const bool more = i + 1 < words.size();
    if (w == "--record" && more) {
      char cwd[MAX_PATH + 1] = {};
      DWORD n = GetCurrentDirectoryA(MAX_PATH, cwd);
      std::string folder(cwd, n > MAX_PATH ? 0 : n);
      if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
      AppendLine(words[++i], folder + "|" + commandLine + "\r\n");
    } else if (w == "--hold" && i + 2 < words.size()) {
      HANDLE h = CreateFileA(words[i + 1].c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      Sleep(static_cast<DWORD>(std::atoi(words[i + 2].c_str())));
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      i += 2;
    } else if ((w == "--lock" || w == "--lock-read") && more) {
      // Kept open until the process ends.
      CreateFileA(words[++i].c_str(), GENERIC_READ, w == "--lock" ? 0 : FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
    } else if (w == "--ready" && more) {
      AppendLine(words[++i], "ready\r\n");
    } else if (w == "--sleep" && more) {
      Sleep(static_cast<DWORD>(std::atoi(words[++i].c_str())));
    } else if (w == "--restart") {
      HANDLE token;
      if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        TOKEN_PRIVILEGES tp{};
        tp.PrivilegeCount = 1;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &tp.Privileges[0].Luid))
          AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
        CloseHandle(token);
      }
      ExitWindowsEx(EWX_REBOOT, 0);
    } else if (w == "--exit" && more) {
      exitCode = std::atoi(words[++i].c_str());
    }
  }
  return exitCode;
}
