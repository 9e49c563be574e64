// Libraries of the system folder, loaded by their full path. A bare name would let the system
// find a library of that name beside the setup (a downloads folder) before its own.
#pragma once

#include <string>

#include "sys/win.h"

namespace ky {

// The system folder's file of that name ("C:\Windows\system32\version.dll").
std::string SystemLibraryPath(const std::string& name);

// A new reference to the system library (its dependencies searched from the system folder
// first); null when it cannot be loaded. The caller frees it.
HMODULE LoadSystemLibrary(const std::string& name);

// The system library kept loaded for the rest of the process (loaded on first use; one
// already in the process is used as it is). Null when it cannot be loaded.
HMODULE KeptSystemLibrary(const std::string& name);

// The export of a kept system library as a function pointer; null when there is none.
template <typename F>
F SystemFunction(const char* library, const char* function) {
  HMODULE module = KeptSystemLibrary(library);
  return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, function))) : nullptr;
}

// At start: libraries loaded without a path are searched in the system folder only, where the
// system allows it (SetDefaultDllDirectories), and never in the current folder
// (SetDllDirectory("")).
void RestrictLibrarySearch();

}  // namespace ky
