// The 64-bit switch: Registry64.* runs in a 64-bit Wine prefix, Registry64Switch.* in the
// 32-bit one (each registered with its own filter).
#include <gtest/gtest.h>

#include "sys/fileinfo.h"
#include "sys/paths.h"
#include "sys/registry.h"
#include "sys/sysinfo.h"
#include "sys/win.h"

namespace ky {
namespace {

bool RawKeyExists(const char* sub, REGSAM view) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, sub, 0, KEY_READ | view, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// The machine field of a PE file's header.
unsigned PeMachine(const std::string& file) {
  std::string raw;
  if (!LoadFile(file, raw) || raw.size() < 0x40) return 0;
  uint32_t pe = *reinterpret_cast<const uint32_t*>(raw.data() + 0x3C);
  if (raw.size() < pe + 6) return 0;
  return *reinterpret_cast<const uint16_t*>(raw.data() + pe + 4);
}

TEST(Registry64, ValueLandsOutsideWow6432NodeAndIsDeletedThere) {
  ASSERT_TRUE(GetSystemInfo().is64) << "needs a 64-bit prefix";
  ASSERT_TRUE(HasRegDeleteKeyEx());
  char sys[MAX_PATH] = {};
  GetWindowsDirectoryA(sys, MAX_PATH);
  const std::string kernel = NormalPath(sys) + "system32\\kernel32.dll";
  EXPECT_EQ(PeMachine(kernel), 0x14Cu);  // redirected to the 32-bit folder

  Enable64BitMode();
  EXPECT_EQ(RegViewFlag(), 0x100u);
  EXPECT_EQ(PeMachine(kernel), 0x8664u);  // redirection is off for this thread

  const std::string key = "HKLM\\SOFTWARE\\KyUnitTest64";
  ASSERT_TRUE(WriteParamString(key + "\\Sub", "v", "64"));
  EXPECT_TRUE(RawKeyExists("SOFTWARE\\KyUnitTest64\\Sub", KEY_WOW64_64KEY));
  EXPECT_FALSE(RawKeyExists("SOFTWARE\\KyUnitTest64", KEY_WOW64_32KEY));
  EXPECT_FALSE(RawKeyExists("SOFTWARE\\Wow6432Node\\KyUnitTest64", KEY_WOW64_64KEY));
  EXPECT_EQ(ReadParam(key + "\\Sub", "v", ""), "64");

  // Deleting in the 64-bit view takes RegDeleteKeyExA: the plain call of a 32-bit program
  // would look for the key in the 32-bit view.
  EXPECT_TRUE(DeleteKey(key, true));
  EXPECT_FALSE(RawKeyExists("SOFTWARE\\KyUnitTest64", KEY_WOW64_64KEY));
  EXPECT_FALSE(KeyExists(key));
}

TEST(Registry64Switch, HarmlessOnA32BitSystem) {
  ASSERT_FALSE(GetSystemInfo().is64) << "needs a 32-bit prefix";
  Enable64BitMode();  // the redirection switch is there, its call fails: the flag is set anyway
  EXPECT_EQ(RegViewFlag(), 0x100u);
  const std::string key = "HKCU\\Software\\KyUnitTestSwitch";
  ASSERT_TRUE(WriteParamString(key + "\\Sub", "v", "32"));
  EXPECT_EQ(ReadParam(key + "\\Sub", "v", ""), "32");
  EXPECT_TRUE(DeleteKey(key, true));  // Wine's 32-bit advapi32 has RegDeleteKeyExA too
  EXPECT_FALSE(KeyExists(key));
}

}  // namespace
}  // namespace ky
