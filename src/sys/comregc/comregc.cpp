// comregc.exe: the 64-bit COM registration helper. Registers or unregisters one COM server
// or type library and ends with the result as its exit code.
//   comregc.exe <File Name> <Action>
#include <cstdio>
#include <cwchar>
#include <string>

#include "sys/win.h"
#include <oleauto.h>
#include <shellapi.h>

namespace {

// The value of E_FAIL. It is negative as an HRESULT, so FAILED() holds for it and the exit code is
// nonzero.
const HRESULT kFail = static_cast<HRESULT>(0x80004005);

int Usage() {
  std::fputs("Invalid command line.\n\nUsage: ComRegC.exe <File Name> <Action>\n\nActions available:\n"
             "  --register-server\n  --unregister-server\n  --register-typelib\n  --unregister-typelib\n\n",
             stdout);
  return kFail;
}

// GetFullPathNameW returns 0 on failure and the needed size when the buffer is too small, so n >=
// 32768 also means no usable result. In both cases the name is passed on as it was given.
std::wstring FullPath(const wchar_t* file) {
  wchar_t buf[32768];
  DWORD n = GetFullPathNameW(file, 32768, buf, nullptr);
  return (n == 0 || n >= 32768) ? std::wstring(file) : std::wstring(buf, n);
}

// Searching for the last dot or backslash together keeps a dot in a folder name from counting:
// "C:\a.exe\b" stops at the backslash and gives false.
bool HasExeExtension(const std::wstring& path) {
  size_t dot = path.find_last_of(L".\\");
  return dot != std::wstring::npos && path[dot] == L'.' && _wcsicmp(path.c_str() + dot, L".exe") == 0;
}

HRESULT RunServer(const std::wstring& path, const wchar_t* argument) {
  // The quotes keep a path with spaces in one piece; `argument` brings its own leading space.
  std::wstring cmd = L"\"" + path + L"\"" + argument;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return kFail;
  // The exit code is final only once the process has ended; before that the system reports
  // STILL_ACTIVE.
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<HRESULT>(code);
}

HRESULT CallServer(const std::wstring& path, const char* exportName) {
  HMODULE lib = LoadLibraryW(path.c_str());
  if (!lib) return kFail;
  using Entry = HRESULT(STDAPICALLTYPE*)();
  auto fn = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(lib, exportName)));
  // The export runs before FreeLibrary, because `fn` points into the library's code. A missing
  // export gives kFail.
  HRESULT hr = fn ? fn() : kFail;
  FreeLibrary(lib);
  return hr;
}

HRESULT Server(const wchar_t* file, bool unregister) {
  std::wstring path = FullPath(file);
  if (HasExeExtension(path)) return RunServer(path, unregister ? L" /UNREGSERVER" : L" /REGSERVER");
  return CallServer(path, unregister ? "DllUnregisterServer" : "DllRegisterServer");
}

HRESULT TypeLib(const wchar_t* file, bool unregister) {
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLib(file, &lib);
  if (FAILED(hr)) return hr;
  if (!unregister) {
    std::wstring path = FullPath(file);
    // The folder keeps its backslash: "C:\a\b.tlb" gives "C:\a\". Without a backslash, npos + 1
    // wraps to 0 and the folder is empty.
    std::wstring folder = path.substr(0, path.find_last_of(L'\\') + 1);
    hr = RegisterTypeLib(lib, path.data(), folder.data());
  } else {
    // The registration is identified by values read from the library itself, so unregistering also
    // needs the file to load. The attributes belong to `lib` and go back to it before its Release.
    TLIBATTR* attr = nullptr;
    hr = lib->GetLibAttr(&attr);
    if (SUCCEEDED(hr)) {
      hr = UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
      lib->ReleaseTLibAttr(attr);
    }
  }
  lib->Release();
  return hr;
}

}  // namespace

int main() {
  int argc = 0;
  // main gets narrow arguments, so the wide command line is split again here. The count of 3
  // includes the program name.
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 3) return Usage();
  const wchar_t* file = argv[1];
  const wchar_t* action = argv[2];
  enum { RegServer, UnregServer, RegLib, UnregLib, Unknown } kind = Unknown;
  if (_wcsicmp(action, L"--register-server") == 0) kind = RegServer;
  else if (_wcsicmp(action, L"--unregister-server") == 0) kind = UnregServer;
  else if (_wcsicmp(action, L"--register-typelib") == 0) kind = RegLib;
  else if (_wcsicmp(action, L"--unregister-typelib") == 0) kind = UnregLib;
  if (kind == Unknown) return Usage();

  CoInitialize(nullptr);
  HRESULT hr = kFail;
  switch (kind) {
    case RegServer: hr = Server(file, false); break;
    case UnregServer: hr = Server(file, true); break;
    case RegLib: hr = TypeLib(file, false); break;
    case UnregLib: hr = TypeLib(file, true); break;
    default: break;
  }
  CoUninitialize();
  // `file` and `action` point into this block, so it is freed only after the work is done.
  LocalFree(argv);
  return hr;
}
