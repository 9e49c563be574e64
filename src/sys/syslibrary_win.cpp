#include "sys/syslibrary_win.h"

namespace ky {

std::string SystemLibraryPath(const std::string& name) {
  char folder[MAX_PATH + 1] = {};
  const UINT n = GetSystemDirectoryA(folder, MAX_PATH);
  std::string path(folder, n > 0 && n <= MAX_PATH ? n : 0);
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + name;
}

HMODULE LoadSystemLibrary(const std::string& name) {
  const std::string path = SystemLibraryPath(name);
  if (path == name) return nullptr;  // no system folder: never a bare name
  return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE KeptSystemLibrary(const std::string& name) {
  // A module of the process is found by its name without any search on disk.
  if (HMODULE loaded = GetModuleHandleA(SystemLibraryPath(name).c_str())) return loaded;
  return LoadSystemLibrary(name);  // never freed: the process keeps it
}

void RestrictLibrarySearch() {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");  // always loaded, a known library
  if (!kernel) return;
  using SetDefaultDirsFn = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryFn = BOOL(WINAPI*)(LPCSTR);
  if (auto setDefault = reinterpret_cast<SetDefaultDirsFn>(
          reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories"))))
    setDefault(0x00000800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */);
  if (auto setDirectory =
          reinterpret_cast<SetDllDirectoryFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryA"))))
    setDirectory("");
}

}  // namespace ky
