/* comregc.exe: the 64-bit COM registration helper. Registers or unregisters one COM server or
 * type library and ends with the result as its exit code. Plain C: no C++ run-time.
 *   comregc.exe <File Name> <Action> */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <windows.h>
#include <oleauto.h>
#include <shellapi.h>

/* Negative as an HRESULT and nonzero as an exit code, so FAILED and a caller that tests for 0 both
   see a failure. */
#define KY_FAIL ((HRESULT)0x80004005)
/* Counted in wchar_t with the terminator: 64 KB, which is why the buffer comes from the heap. */
#define KY_LONG_PATH 32768

static int usage(void) {
  fputs("Invalid command line.\n\nUsage: ComRegC.exe <File Name> <Action>\n\nActions available:\n"
        "  --register-server\n  --unregister-server\n  --register-typelib\n  --unregister-typelib\n\n",
        stdout);
  return KY_FAIL;
}

/* The full path of `file` (newly allocated), or a copy of `file` when it has none. */
static wchar_t* full_path(const wchar_t* file) {
  wchar_t* buf = (wchar_t*)malloc(KY_LONG_PATH * sizeof(wchar_t));
  DWORD n;
  if (!buf) return NULL;
  n = GetFullPathNameW(file, KY_LONG_PATH, buf, NULL);
  /* A result of KY_LONG_PATH or more means that the buffer was too small. The copy made instead
     holds at most 32767 characters, which leaves room for the terminator. */
  if (n == 0 || n >= KY_LONG_PATH) {
    size_t len = wcslen(file);
    if (len >= KY_LONG_PATH) {
      free(buf);
      return NULL;
    }
    memcpy(buf, file, (len + 1) * sizeof(wchar_t));
  }
  return buf;
}

static int has_exe_extension(const wchar_t* path) {
  const wchar_t* dot = NULL;
  const wchar_t* p;
  /* Remembers the last dot or backslash, so a dot in a folder name does not count: for
     "C:\a.exe\srv" it ends at "\srv" and the answer is 0. */
  for (p = path; *p; ++p)
    if (*p == L'.' || *p == L'\\') dot = p;
  return dot && *dot == L'.' && _wcsicmp(dot, L".exe") == 0;
}

static HRESULT run_server(const wchar_t* path, const wchar_t* argument) {
  /* The 3 stands for two quotes and the terminator; the argument brings its own leading blank.
     "C:\s.exe" with " /REGSERVER" needs 8 + 11 + 3 = 22. */
  size_t n = wcslen(path) + wcslen(argument) + 3;
  wchar_t* cmd = (wchar_t*)malloc(n * sizeof(wchar_t));
  STARTUPINFOW si;
  PROCESS_INFORMATION pi;
  DWORD code = 0;
  if (!cmd) return KY_FAIL;
  wcscpy(cmd, L"\"");
  wcscat(cmd, path);
  wcscat(cmd, L"\"");
  wcscat(cmd, argument);
  memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  memset(&pi, 0, sizeof pi);
  if (!CreateProcessW(NULL, cmd, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
    free(cmd);
    return KY_FAIL;
  }
  /* The new process has its own copy of the command line, so the buffer can go before the wait. */
  free(cmd);
  WaitForSingleObject(pi.hProcess, INFINITE);
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  /* The program's exit code is taken as the HRESULT: 0 is S_OK. */
  return (HRESULT)code;
}

typedef HRESULT(STDAPICALLTYPE* ky_server_entry)(void);

static HRESULT call_server(const wchar_t* path, const char* export_name) {
  HMODULE lib = LoadLibraryW(path);
  ky_server_entry fn;
  HRESULT hr;
  if (!lib) return KY_FAIL;
  fn = (ky_server_entry)(void*)GetProcAddress(lib, export_name);
  /* The entry must have returned before FreeLibrary, which may unmap its code. A missing export
     counts as a failure. */
  hr = fn ? fn() : KY_FAIL;
  FreeLibrary(lib);
  return hr;
}

static HRESULT server(const wchar_t* file, int unregister) {
  wchar_t* path = full_path(file);
  HRESULT hr;
  if (!path) return KY_FAIL;
  if (has_exe_extension(path))
    hr = run_server(path, unregister ? L" /UNREGSERVER" : L" /REGSERVER");
  else
    hr = call_server(path, unregister ? "DllUnregisterServer" : "DllRegisterServer");
  free(path);
  return hr;
}

/* Once the library is loaded, errors are kept in hr instead of returning, so that every path
   reaches the Release at the end. */
static HRESULT type_lib(const wchar_t* file, int unregister) {
  ITypeLib* lib = NULL;
  HRESULT hr = LoadTypeLib(file, &lib);
  if (FAILED(hr)) return hr;
  if (!unregister) {
    wchar_t* path = full_path(file);
    wchar_t* folder;
    if (!path) {
      hr = KY_FAIL;
    } else {
      /* cut is the length up to and including the last backslash: 7 for "C:\lib\a.tlb", giving
         "C:\lib\". The help folder is thus the file's own folder, whereas RegisterTypeLibrary in
         comreg.cpp takes it from the library's help file. */
      size_t cut = 0, i;
      for (i = 0; path[i]; ++i)
        if (path[i] == L'\\') cut = i + 1;
      folder = (wchar_t*)malloc((cut + 1) * sizeof(wchar_t));
      if (!folder) {
        hr = KY_FAIL;
      } else {
        memcpy(folder, path, cut * sizeof(wchar_t));
        folder[cut] = 0;
        hr = RegisterTypeLib(lib, path, folder);
        free(folder);
      }
      free(path);
    }
  } else {
    TLIBATTR* attr = NULL;
    hr = lib->lpVtbl->GetLibAttr(lib, &attr);
    if (SUCCEEDED(hr)) {
      hr = UnRegisterTypeLib(&attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
      lib->lpVtbl->ReleaseTLibAttr(lib, attr);
    }
  }
  lib->lpVtbl->Release(lib);
  return hr;
}

int main(void) {
  enum { RegServer, UnregServer, RegLib, UnregLib, Unknown } kind = Unknown;
  int argc = 0;
  /* The wide command line keeps file names that the ANSI code page cannot express. The count
     includes the program's name, hence 3 for two arguments. */
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const wchar_t *file, *action;
  HRESULT hr = KY_FAIL;
  if (!argv || argc != 3) return usage();
  file = argv[1];
  action = argv[2];
  if (_wcsicmp(action, L"--register-server") == 0) kind = RegServer;
  else if (_wcsicmp(action, L"--unregister-server") == 0) kind = UnregServer;
  else if (_wcsicmp(action, L"--register-typelib") == 0) kind = RegLib;
  else if (_wcsicmp(action, L"--unregister-typelib") == 0) kind = UnregLib;
  /* Tested before CoInitialize, so this exit has no COM to close. */
  if (kind == Unknown) return usage();

  CoInitialize(NULL);
  switch (kind) {
    case RegServer: hr = server(file, 0); break;
    case UnregServer: hr = server(file, 1); break;
    case RegLib: hr = type_lib(file, 0); break;
    case UnregLib: hr = type_lib(file, 1); break;
    default: break;
  }
  CoUninitialize();
  /* file and action point into this block, so it is freed only after the work is done. */
  LocalFree(argv);
  return hr;
}
