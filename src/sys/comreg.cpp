/*
 * Registers and unregisters COM servers and type libraries, reporting failure as false or, for a
 * program run, as -1. The in-process path goes through ServerFile, which uses IsPEImage to tell
 * images from other files, runs an ".exe" or calls a library's export under the exception guard of
 * CallWithStackArgs, and then handles the type library. The 64-bit path leaves the work to a
 * helper program and judges it by two exit codes. Both paths start programs through RunProgram, so
 * a runner given by the caller replaces process creation in each of them. No state is kept between
 * calls.
 */
#include "sys/comreg.h"

#include <vector>

#include "sys/callthunk_win.h"
#include "sys/dllcall_win.h"
#include "sys/handles.h"
#include "sys/paths.h"
#include "sys/win.h"

#include <oleauto.h>

namespace ky {

namespace {

// An empty std::function tests false; calling it would throw std::bad_function_call, so the
// default is chosen here.
std::int32_t RunProgram(const TServerProgramRunner& runner, const std::string& file, const std::string& arguments,
                        int show, const std::string& folder) {
  return runner ? runner(file, arguments, show, folder) : RunServerProgram(file, arguments, show, folder);
}

std::string TrimText(const std::string& text) {
  // The text kept is [first, last). The casts matter because a plain char may be signed, and bytes
  // from 0x80 up would then compare below the blank and be cut off. For two blanks, first stops at
  // 2, equal to last, and the result is empty.
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

bool HasExeExtension(const std::string& file) {
  const std::string name = ExtractFileName(file);
  // The last dot decides: "setup.exe.bak" yields ".bak" and is no program.
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && SameText(name.substr(dot), ".exe");
}

std::string FullPath(const std::string& file) {
  std::vector<char> buffer(MAX_PATH + 1);
  DWORD n = GetFullPathNameA(file.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  // On success n is the length without the terminator; for a buffer that is too small it is the
  // size needed, which is never below the buffer's size. One retry follows, and if that fails too
  // the name is returned as it was given.
  if (n >= buffer.size()) {
    buffer.resize(n + 1);
    n = GetFullPathNameA(file.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  }
  return (n == 0 || n >= buffer.size()) ? file : std::string(buffer.data(), n);
}

std::wstring Wide(const std::string& text) {
  // With length -1 the count includes the terminator: "abc" gives 4 and is cut back to 3 below,
  // and an empty text gives 1 and ends as 0.
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

// A loaded type library, released at the end.
ComPtr<ITypeLib> LoadTypeLibrary(const std::wstring& path) {
  // Callers pass a full path, because LoadTypeLib may itself register a library that is named
  // without one.
  ComPtr<ITypeLib> library;
  ITypeLib* raw = nullptr;
  if (SUCCEEDED(LoadTypeLib(path.c_str(), &raw))) library.reset(raw);
  return library;
}

// Calls the entry point `name` of a loaded library: stdcall, no parameters, an HRESULT. A fault
// inside the server counts as a failure.
bool CallRegistrationEntry(HMODULE module, const char* name) {
  const void* entry = reinterpret_cast<const void*>(GetProcAddress(module, name));
  if (!entry) return false;
  std::uint32_t hr = 0;
  // True from the guard says only that no structured exception left the entry; whether the server
  // succeeded is still in hr.
  if (!CallWithStackArgs(entry, nullptr, 0, false, hr)) return false;
  return SUCCEEDED(static_cast<HRESULT>(hr));
}

bool ServerFile(const std::string& file, bool unregister, const TServerProgramRunner& runner) {
  bool isImage = false;
  if (!IsPEImage(file, isImage)) return false;
  const bool exe = HasExeExtension(file);
  bool wanted = false;
  if (isImage) {
    if (exe) {
      wanted = true;
    } else {
      // This module is released at the end of the block and the server is loaded anew below. A
      // library image that does not load ends the whole call, type library included, whereas a
      // file that is no image goes straight to the type library step.
      ModuleHandle probe(LoadLibraryQuiet(file, 1));
      if (!probe) return false;
      wanted = GetProcAddress(probe.get(), "DllRegisterServer") != nullptr;
    }
  }
  if (wanted) {
    bool ok = false;
    if (exe) {
      ok = RunProgram(runner, file, unregister ? "/UNREGSERVER" : "/REGSERVER", SW_HIDE, ExtractFilePath(file)) == 0;
    } else {
      ModuleHandle server(LoadLibraryQuiet(file, 1));
      ok = server && CallRegistrationEntry(server.get(), unregister ? "DllUnregisterServer" : "DllRegisterServer");
    }
    if (!ok) return false;
  }
  const bool typeLibrary = unregister ? UnregisterTypeLibrary(file) : RegisterTypeLibrary(file);
  // Here wanted also means that the server part succeeded, since a failure has returned above. A
  // server without a type library therefore gives true, and a library with neither gives false.
  return typeLibrary || wanted;
}

}  // namespace

bool IsPEImage(const std::string& file, bool& isImage) {
  isImage = false;
  WinHandle f(CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
  if (!f) return false;
  unsigned char header[64];
  DWORD n = 0;
  if (ReadFile(f.get(), header, sizeof header, &n, nullptr) && n == sizeof header && header[0] == 'M' &&
      header[1] == 'Z') {
    // The offset of the new header, stored low byte first: the bytes 80 00 00 00 give 128.
    const std::uint32_t offset = static_cast<std::uint32_t>(header[60]) | static_cast<std::uint32_t>(header[61]) << 8 |
                                 static_cast<std::uint32_t>(header[62]) << 16 |
                                 static_cast<std::uint32_t>(header[63]) << 24;
    LARGE_INTEGER size{};
    // An offset of 0 or one at or beyond the end cannot lead to a header. One that lies two bytes
    // before the end passes this test, but then the read returns 2 bytes instead of 4 and isImage
    // stays false.
    if (offset != 0 && GetFileSizeEx(f.get(), &size) && offset < static_cast<std::uint64_t>(size.QuadPart)) {
      unsigned char signature[4];
      if (SetFilePointer(f.get(), static_cast<LONG>(offset), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
          ReadFile(f.get(), signature, sizeof signature, &n, nullptr) && n == sizeof signature)
        isImage = signature[0] == 'P' && signature[1] == 'E' && signature[2] == 0 && signature[3] == 0;
    }
  }
  // True means only that the file could be opened; a file shorter than 64 bytes also ends here,
  // with isImage false.
  return true;
}

bool RegisterServerFile(const std::string& file, const TServerProgramRunner& runner) {
  const ComScope com;
  return ServerFile(file, false, runner);
}

bool UnregisterServerFile(const std::string& file, const TServerProgramRunner& runner) {
  const ComScope com;
  return ServerFile(file, true, runner);
}

bool RegisterTypeLibrary(const std::string& file) {
  // Declared before the library pointer: destruction runs in reverse order, so the library is
  // released while the scope still exists.
  const ComScope com;
  std::wstring path = Wide(FullPath(file));
  ComPtr<ITypeLib> library = LoadTypeLibrary(path);
  if (!library) return false;
  BSTR helpFile = nullptr;
  // Member -1 asks for the documentation of the library itself.
  if (FAILED(library->GetDocumentation(-1, nullptr, nullptr, nullptr, &helpFile))) return false;
  std::wstring helpFolder;
  if (helpFile) {
    helpFolder.assign(helpFile, SysStringLen(helpFile));
    SysFreeString(helpFile);
    // Keeps everything up to and including the last separator: "C:\help\a.hlp" becomes "C:\help\".
    // Without a separator the folder is empty.
    const size_t slash = helpFolder.find_last_of(L"\\:");
    helpFolder.resize(slash == std::wstring::npos ? 0 : slash + 1);
  }
  return SUCCEEDED(RegisterTypeLib(library.get(), path.data(), helpFolder.data()));
}

bool UnregisterTypeLibrary(const std::string& file) {
  using UnRegisterFn = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);
  HMODULE oleaut = GetModuleHandleA("OLEAUT32.DLL");
  if (!oleaut) return false;
  auto unregisterLib = reinterpret_cast<UnRegisterFn>(reinterpret_cast<void*>(GetProcAddress(oleaut, "UnRegisterTypeLib")));
  if (!unregisterLib) return false;
  const ComScope com;
  ComPtr<ITypeLib> library = LoadTypeLibrary(Wide(FullPath(file)));
  if (!library) return false;
  TLIBATTR* attr = nullptr;
  if (FAILED(library->GetLibAttr(&attr)) || !attr) return false;
  // The attributes belong to the library and go back through ReleaseTLibAttr, so their fields must
  // be used before that call.
  const HRESULT hr = unregisterLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
  library->ReleaseTLibAttr(attr);
  return SUCCEEDED(hr);
}

std::int32_t RunServerProgram(const std::string& file, const std::string& arguments, int show,
                              const std::string& folder) {
  // The quotes keep a path with blanks together, since CreateProcessA gets no separate program
  // name. Trimming removes the blank left over when there are no arguments.
  std::string commandLine = TrimText("\"" + file + "\" " + arguments);
  // An empty folder is passed on as null, and the program then inherits the current folder.
  const std::string dir = TrimText(Unquote(TrimText(folder)));
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      dir.empty() ? nullptr : dir.c_str(), &si, &pi))
    return -1;
  WinHandle process(pi.hProcess);
  WinHandle thread(pi.hThread);
  HANDLE handle = process.get();
  for (;;) {
    // Wakes when the process ends, when a message arrives, or after 100 ms. Pumping in between
    // keeps this thread's windows answering, so a server that sends them a message does not block.
    const DWORD wait = MsgWaitForMultipleObjects(1, &handle, FALSE, 100, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) break;
    if (wait == WAIT_FAILED && WaitForSingleObject(handle, INFINITE) != WAIT_OBJECT_0) return -1;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(handle, &code)) return -1;
  return static_cast<std::int32_t>(code);
}

std::int32_t RunComRegHelper(const std::string& helper, const std::string& file, const std::string& action,
                             const TServerProgramRunner& runner) {
  // Only the file is quoted here, as RunServerProgram quotes the helper's own path.
  return RunProgram(runner, helper, "\"" + file + "\" " + action, SW_HIDE, std::string());
}

bool RegisterServerFile64(const std::string& helper, const std::string& file, const TServerProgramRunner& runner) {
  // Two separate variables make both runs happen; joined directly with ||, a successful first run
  // would skip the second. Unlike in ServerFile, a failing server part does not stop the type
  // library part.
  const bool server = RunComRegHelper(helper, file, kComRegServer, runner) == 0;
  const bool typeLibrary = RunComRegHelper(helper, file, kComRegTypeLib, runner) == 0;
  return server || typeLibrary;
}

bool UnregisterServerFile64(const std::string& helper, const std::string& file, const TServerProgramRunner& runner) {
  const bool server = RunComRegHelper(helper, file, kComUnregServer, runner) == 0;
  const bool typeLibrary = RunComRegHelper(helper, file, kComUnregTypeLib, runner) == 0;
  return server || typeLibrary;
}

}  // namespace ky
