// runexit.exe EXITFILE [--cwd DIR] -- PROGRAM [ARGS...]
// Starts PROGRAM with ARGS (each quoted when it holds a blank), waits for it, and writes its
// exit code as a signed 32-bit decimal number to EXITFILE. With --raw the command line after
// "--" is passed as one text, unchanged.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: runexit EXITFILE [--cwd DIR] [--raw] -- PROGRAM [ARGS...]\n");
    return 2;
  }
  const char* exitFile = argv[1];
  const char* cwd = nullptr;
  bool raw = false;
  int i = 2;
  for (; i < argc && std::string(argv[i]) != "--"; ++i) {
    std::string a = argv[i];
    if (a == "--cwd" && i + 1 < argc) cwd = argv[++i];
    else if (a == "--raw") raw = true;
  }
  ++i;
  if (i >= argc) return 2;
  std::string cmd;
  for (int k = i; k < argc; ++k) {
    std::string a = argv[k];
    if (!cmd.empty()) cmd += ' ';
    cmd += (!raw && (a.find(' ') != std::string::npos || a.empty())) ? "\"" + a + "\"" : a;
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd, &si, &pi)) {
    std::fprintf(stderr, "runexit: cannot start %s (error %lu)\n", cmd.c_str(), GetLastError());
    return 3;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  FILE* f = std::fopen(exitFile, "wb");
  if (f) {
    std::fprintf(f, "%ld\n", static_cast<long>(static_cast<int>(code)));
    std::fclose(f);
  }
  return 0;
}
