/*
 * Reads the version from Windows on the first request and keeps the result for later callers. The
 * kind is worked out before the texts, which are built from it.
 */
#include "sys/sysinfo.h"
#include "sys/win.h"

namespace ky {

static SystemInfo ReadSystemInfo() {
  SystemInfo info;
  OSVERSIONINFOEXA ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  bool extended = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)) != 0;
  if (!extended) {
    // A system that does not know the extended structure refuses its size, so the call is repeated
    // with the shorter one on cleared memory.
    ex = OSVERSIONINFOEXA{};
    ex.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex));
  }
  switch (ex.dwPlatformId) {
    case VER_PLATFORM_WIN32s: info.platform = OsPlatform::Win32s; break;
    case VER_PLATFORM_WIN32_WINDOWS: info.platform = OsPlatform::Win9x; break;
    default: info.platform = OsPlatform::NT; break;
  }
  info.major = ex.dwMajorVersion;
  info.minor = ex.dwMinorVersion;
  // On Windows 95/98/Me the high word repeats the version numbers; only the low word is the build.
  info.build = info.platform == OsPlatform::Win9x ? (ex.dwBuildNumber & 0xFFFF) : ex.dwBuildNumber;
  info.servicePack = ex.szCSDVersion;
  if (info.platform == OsPlatform::NT) {
    using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
    // Looked up by name because older NT systems lack it; is64 then stays false.
    auto fn = reinterpret_cast<IsWow64Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
    BOOL wow = FALSE;
    if (fn && fn(GetCurrentProcess(), &wow)) info.is64 = wow != FALSE;
  }
  // Without the extended structure the product type is unknown and counts as workstation.
  bool workstation = !extended || ex.wProductType == VER_NT_WORKSTATION;
  info.kind = KindFromVersion(info.platform, info.major, info.minor, workstation);
  DescribeSystem(info);
  return info;
}

const SystemInfo& GetSystemInfo() {
  static const SystemInfo info = ReadSystemInfo();
  return info;
}

}  // namespace ky
