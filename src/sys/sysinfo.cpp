/*
 * Turns version numbers into a Windows kind and display texts without asking the system.
 * DescribeSystem reads the kind as well as the numbers, so the kind must be set first.
 */
#include "sys/sysinfo.h"

#include <cstdio>

#include "sys/cformat.h"

namespace ky {

OsKind KindFromVersion(OsPlatform platform, uint32_t major, uint32_t minor, bool workstation) {
  switch (platform) {
    case OsPlatform::Win32s:
      return OsKind::Win32s;
    case OsPlatform::Win9x:
      // Version 4.90 is Me, 4.10 is 98 and 4.0 is 95.
      if (major > 4 || (major == 4 && minor > 89)) return OsKind::WinMe;
      if (major == 4 && minor > 0) return OsKind::Win98;
      return OsKind::Win95;
    case OsPlatform::NT:
      if (major > 4) {
        // Version 5.2 is XP on a workstation and 2003 otherwise; 5.1 is XP and 5.0 is 2000.
        if (minor > 1) return workstation ? OsKind::WinXP : OsKind::Win2003;
        if (minor > 0) return OsKind::WinXP;
        return OsKind::Win2000;
      }
      return OsKind::WinNT4;
  }
  return OsKind::Win32s;
}

static std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

void DescribeSystem(SystemInfo& info) {
  // Indexed by the value of OsKind, so the order must match the enumeration: 5 is "Me", after
  // "2000".
  static const char* const kNames[] = {"32s", "95", "98", "NT", "2000", "Me", "XP", "2003"};
  char buf[512];
  // The minor number gets two digits: 4 and 1 give "4.01", while 5 and 0 give "5.0".
  if (info.minor != 0)
    FormatC(buf, sizeof buf, "%u.%.2u", info.major, info.minor);
  else
    FormatC(buf, sizeof buf, "%u.%u", info.major, info.minor);
  info.versionText = buf;
  FormatC(buf, sizeof buf, "Windows %s %s.%.4u %s (%s)", kNames[static_cast<int>(info.kind)],
                info.versionText.c_str(), info.build, info.servicePack.c_str(), info.is64 ? "64-bit" : "32-bit");
  info.description = Trim(buf);
}

}  // namespace ky
