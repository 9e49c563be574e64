/*
 * Seals and opens byte strings with functions looked up in crypt32.dll at run time. Both
 * directions lend the input to the system without copying it, receive a buffer the system
 * allocated, and copy that into the caller's string. The caller's string is assigned only after
 * success, and a missing library or function counts as a failed call.
 */
#include "sys/dataprotect.h"

#include "sys/win.h"

#include <wincrypt.h>

#include <string>

namespace ky {
namespace {

// crypt32.dll is loaded from the system folder on first use, not at every start: only a run
// that is suspended or resumed needs it.
using ProtectFn = BOOL(WINAPI*)(DATA_BLOB*, LPCWSTR, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD, DATA_BLOB*);
using UnprotectFn = BOOL(WINAPI*)(DATA_BLOB*, LPWSTR*, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD,
                                  DATA_BLOB*);

FARPROC Crypt32(const char* name) {
  // The initializer runs once, so a failed load is remembered too and later calls get null without
  // another try.
  static HMODULE library = [] {
    char folder[MAX_PATH];
    const UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length written, so `folder` holds no
    // usable path then.
    if (n == 0 || n >= MAX_PATH) return HMODULE{};
    return LoadLibraryExA((std::string(folder, n) + "\\crypt32.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }();
  return library ? GetProcAddress(library, name) : nullptr;
}

// The output blob of the data-protection calls, freed with LocalFree.
struct LocalBlob {
  DATA_BLOB blob{};
  ~LocalBlob() {
    if (blob.pbData) LocalFree(blob.pbData);
  }
};

// The blob only borrows the string's bytes, so `data` must outlive the call. The const_cast is
// there because DATA_BLOB has no const pointer.
DATA_BLOB InputBlob(const std::string& data) {
  DATA_BLOB in;
  in.cbData = static_cast<DWORD>(data.size());
  in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(data.data()));
  return in;
}

}  // namespace

bool ProtectForUser(const std::string& clear, std::string& sealed) {
  auto protect = reinterpret_cast<ProtectFn>(reinterpret_cast<void*>(Crypt32("CryptProtectData")));
  DATA_BLOB in = InputBlob(clear);
  LocalBlob out;
  // With CRYPTPROTECT_UI_FORBIDDEN the call fails where it would otherwise have to show a prompt.
  if (!protect || !protect(&in, L"", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) return false;
  sealed.assign(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
  return true;
}

bool UnprotectForUser(const std::string& sealed, std::string& clear) {
  auto unprotect = reinterpret_cast<UnprotectFn>(reinterpret_cast<void*>(Crypt32("CryptUnprotectData")));
  DATA_BLOB in = InputBlob(sealed);
  LocalBlob out;
  if (!unprotect || !unprotect(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob))
    return false;
  clear.assign(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
  // Wipes the system's copy of the clear text while the buffer still exists; `out` frees it on
  // return.
  SecureZeroMemory(out.blob.pbData, out.blob.cbData);
  return true;
}

}  // namespace ky
