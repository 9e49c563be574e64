// Facts about the running Windows system, read once.
#pragma once

#include <cstdint>
#include <string>

namespace ky {

enum class OsKind : uint8_t {
  Win32s = 0, Win95 = 1, Win98 = 2, WinNT4 = 3, Win2000 = 4, WinMe = 5, WinXP = 6, Win2003 = 7
};

enum class OsPlatform { Win32s, Win9x, NT };

struct SystemInfo {
  OsKind kind = OsKind::Win32s;
  OsPlatform platform = OsPlatform::NT;
  uint32_t major = 0, minor = 0, build = 0;
  std::string versionText;   // "%d.%.2d" when minor is not 0, else "%d.%d"
  std::string servicePack;
  bool is64 = false;         // running under the 32-bit emulation of a 64-bit Windows
  std::string description;
};

// The kind rules: platform, version numbers, product type (workstation or not). Portable.
OsKind KindFromVersion(OsPlatform platform, uint32_t major, uint32_t minor, bool workstation);

// Fills versionText and description from the other fields. Portable.
void DescribeSystem(SystemInfo& info);

// The running system (Windows builds only).
const SystemInfo& GetSystemInfo();

inline bool IsWin9x() { return GetSystemInfo().platform == OsPlatform::Win9x; }

}  // namespace ky
