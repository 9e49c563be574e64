/*
 * Asks Windows whether the process token lists the Administrators group, calling the security
 * functions through pointers looked up at run time. The first call of Api fills one shared table
 * that later calls reuse; off the NT family it stays empty. IsAdmin reads the token's groups into
 * a buffer, builds the identifier to look for with CreateWellKnownSid, compares the two and frees
 * the identifier.
 */
#include "sys/security.h"

#include <vector>

#include "sys/handles.h"
#include "sys/syslibrary_win.h"
#include "sys/sysinfo.h"

namespace ky {

namespace {

using AllocateAndInitializeSidFn = BOOL(WINAPI*)(PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD, DWORD, DWORD, DWORD, DWORD,
                                                 DWORD, DWORD, DWORD, PSID*);
using OpenProcessTokenFn = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using GetTokenInformationFn = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
using EqualSidFn = BOOL(WINAPI*)(PSID, PSID);
using FreeSidFn = PVOID(WINAPI*)(PSID);

// The security library and its entries, loaded once on the NT family.
struct SecurityApi {
  ModuleHandle library;
  AllocateAndInitializeSidFn allocateAndInitializeSid = nullptr;
  OpenProcessTokenFn openProcessToken = nullptr;
  GetTokenInformationFn getTokenInformation = nullptr;
  EqualSidFn equalSid = nullptr;
  FreeSidFn freeSid = nullptr;

  SecurityApi() {
    if (GetSystemInfo().platform != OsPlatform::NT) return;
    library.reset(LoadSystemLibrary("advapi32.dll"));
    if (!library) return;
    allocateAndInitializeSid = Get<AllocateAndInitializeSidFn>("AllocateAndInitializeSid");
    openProcessToken = Get<OpenProcessTokenFn>("OpenProcessToken");
    getTokenInformation = Get<GetTokenInformationFn>("GetTokenInformation");
    equalSid = Get<EqualSidFn>("EqualSid");
    freeSid = Get<FreeSidFn>("FreeSid");
  }
  bool Complete() const {
    return library && allocateAndInitializeSid && openProcessToken && getTokenInformation && equalSid && freeSid;
  }
  template <class Fn>
  Fn Get(const char* name) {
    // A missing export leaves a null pointer here, which Complete reports later.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library.get(), name)));
  }
};

SecurityApi& Api() {
  static SecurityApi api;
  return api;
}

}  // namespace

void* CreateWellKnownSid(uint32_t code) {
  SecurityApi& api = Api();
  // Tests only what this function calls, so it can work where Complete is false.
  if (!api.library || !api.allocateAndInitializeSid) throw ESecurityError("AdvApi32.dll not loaded");
  SID_IDENTIFIER_AUTHORITY authority{};
  // The authority is a six-byte big-endian number, so a small value goes into the last byte.
  // 0x02202005 gives authority 5, first 0x20 = 32 and second 0x0220 = 544, hence a count of 2.
  authority.Value[5] = static_cast<BYTE>(code & 0xFF);
  const DWORD first = (code >> 8) & 0xFF;
  const DWORD second = code >> 16;
  const BYTE count = second != 0 ? 2 : 1;
  PSID sid = nullptr;
  if (!api.allocateAndInitializeSid(&authority, count, first, second, 0, 0, 0, 0, 0, 0, &sid))
    throw ESecurityError("Can't initialize a SID");
  return sid;
}

void FreeWellKnownSid(void* sid) {
  SecurityApi& api = Api();
  if (sid && api.freeSid) api.freeSid(sid);
}

bool IsAdmin() {
  const bool win9x = GetSystemInfo().platform == OsPlatform::Win9x;
  SecurityApi& api = Api();
  // The library is not loaded on Windows 95/98/Me, where the answer is true; on NT a failed load
  // answers false.
  if (!api.library) return win9x;
  if (!api.Complete()) return false;
  HANDLE token = nullptr;
  if (!api.openProcessToken(GetCurrentProcess(), TOKEN_QUERY | READ_CONTROL, &token)) return false;
  WinHandle tokenOwner(token);
  DWORD size = 0;
  // With no buffer the call fails but stores the needed byte count in size, so the size is tested
  // and not the result.
  api.getTokenInformation(token, TokenGroups, nullptr, 0, &size);
  if (size == 0) return false;
  std::vector<uint8_t> buffer(size);
  void* admins = nullptr;
  try {
    admins = CreateWellKnownSid(kAdministratorsSid);
  } catch (const ESecurityError&) {
    // tokenOwner still closes the token on this path, and there is no identifier to free yet.
    return false;
  }
  bool result = false;
  if (api.getTokenInformation(token, TokenGroups, buffer.data(), size, &size)) {
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    // Every listed group counts, whatever its attributes (deny-only included).
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
      if (api.equalSid(groups->Groups[i].Sid, admins)) {
        result = true;
        break;
      }
    }
  }
  // The returns above all come before the identifier exists, so this one call releases it whether
  // or not a group matched.
  FreeWellKnownSid(admins);
  return result;
}

}  // namespace ky
