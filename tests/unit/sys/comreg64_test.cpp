// Registration of 64-bit servers and type libraries through the 64-bit helper comregc.exe, in
// a 64-bit prefix. The helper and the 64-bit test server come from the 64-bit build, whose
// bin folder is named by KY_WIN64_BIN.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "scratch.h"
#include "sys/comreg.h"
#include "sys/paths.h"
#include "sys/sysinfo.h"
#include "sys/win.h"
#include "typelib_maker.h"

namespace ky {
namespace {

// {6B790064-5D2A-4C3E-9F10-0A1B2C3D4E64}
const GUID kLibGuid = {0x6b790064, 0x5d2a, 0x4c3e, {0x9f, 0x10, 0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x64}};
// The exit code is compared as a signed number, hence the cast: 0x80004005 is -2147467259.
const std::int32_t kGeneralFailure = static_cast<std::int32_t>(0x80004005u);

// A value in one registry view of HKLM, or "(none)".
std::string RawValue(const std::string& key, const std::string& name, REGSAM view) {
  HKEY k = nullptr;
  // The view flag chooses the 32-bit or the 64-bit side of the registry whatever the bitness of
  // this process, so one test can look at both.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return "(none)";
  char data[1024] = {};
  // One byte less than the zero-filled buffer, so the text is terminated even if the stored value
  // is not. A value longer than 1023 bytes makes the query fail and reads as "(none)".
  DWORD size = sizeof data - 1, type = 0;
  // A null name asks for the default value of the key, which is where type library paths are kept.
  LONG rc = RegQueryValueExA(k, name.empty() ? nullptr : name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data),
                             &size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? std::string(data) : "(none)";
}

bool RawKeyExists(const std::string& key, REGSAM view) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// Prepares the helper and a private copy of the 64-bit server for each test. A failed ASSERT in
// SetUp keeps the test body from running, but TearDown still runs and cleans up.
class ComReg64Test : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(GetSystemInfo().is64) << "needs a 64-bit prefix";
    const char* bin = std::getenv("KY_WIN64_BIN");
    ASSERT_NE(bin, nullptr) << "KY_WIN64_BIN names the bin folder of the 64-bit build";
    helper = NormalPath(bin) + "comregc.exe";
    server = dir / "server64.dll";
    // The copy gets its own name and folder, and the tests expect the registry value to carry
    // exactly these.
    ASSERT_TRUE(CopyFileA((NormalPath(bin) + "kycomsrv64.dll").c_str(), server.c_str(), FALSE))
        << "build the win64 preset first";
    ASSERT_NE(GetFileAttributesA(helper.c_str()), INVALID_FILE_ATTRIBUTES) << helper;
  }
  void TearDown() override {
    // Child processes inherit the environment, so a value left over from a failed test would
    // change the servers of later ones.
    SetEnvironmentVariableA("KY_COMSRV_RESULT", nullptr);
    HKEY k = nullptr;
    // Opens the 64-bit view, because that is where the server leaves its value. The key stays and
    // just the value goes.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\KyComTest", 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &k) ==
        ERROR_SUCCESS) {
      RegDeleteValueA(k, "server64.dll");
      RegCloseKey(k);
    }
  }

  test::ScratchFolder dir;
  std::string helper, server;
};

TEST_F(ComReg64Test, ServerRegistersInTheSixtyFourBitView) {
  EXPECT_TRUE(RegisterServerFile64(helper, server));
  EXPECT_EQ(RawValue("Software\\KyComTest", "server64.dll", KEY_WOW64_64KEY), server);
  // The value must be missing from the 32-bit view, which shows that the registration really
  // happened in a 64-bit process.
  EXPECT_EQ(RawValue("Software\\KyComTest", "server64.dll", KEY_WOW64_32KEY), "(none)");
  EXPECT_TRUE(UnregisterServerFile64(helper, server));
  EXPECT_EQ(RawValue("Software\\KyComTest", "server64.dll", KEY_WOW64_64KEY), "(none)");
}

TEST_F(ComReg64Test, TypeLibraryFileRegistersThroughItsOwnRun) {
  const std::string tlb = dir / "kytest64.tlb";
  ASSERT_TRUE(test::MakeTypeLibrary(tlb, kLibGuid, "", SYS_WIN64));
  // The path is spelled out under HKLM because the helpers above open that root and not HKCR. The
  // library has version 1.0.
  const std::string key = "Software\\Classes\\" + test::TypeLibKey(kLibGuid) + "\\1.0";
  // The server run fails (no library), the type library run succeeds.
  EXPECT_EQ(RunComRegHelper(helper, tlb, kComRegServer), kGeneralFailure);
  // The helper is run for the server and for the type library, and one success is enough for true.
  EXPECT_TRUE(RegisterServerFile64(helper, tlb));
  EXPECT_EQ(RawValue(key + "\\0\\win64", "", KEY_WOW64_64KEY), tlb);
  EXPECT_TRUE(UnregisterServerFile64(helper, tlb));
  EXPECT_FALSE(RawKeyExists(key, KEY_WOW64_64KEY));
}

TEST_F(ComReg64Test, FailuresGiveFalse) {
  // The server is loaded in the helper's process and gets this value through the inherited
  // environment; its result comes back as the helper's exit code.
  SetEnvironmentVariableA("KY_COMSRV_RESULT", "0x80004005");
  EXPECT_EQ(RunComRegHelper(helper, server, kComRegServer), kGeneralFailure);
  EXPECT_FALSE(RegisterServerFile64(helper, server));  // and it carries no type library
  SetEnvironmentVariableA("KY_COMSRV_RESULT", nullptr);

  EXPECT_FALSE(RegisterServerFile64(helper, dir / "missing.dll"));
  EXPECT_FALSE(UnregisterServerFile64(helper, dir / "missing.dll"));
  // An option the helper does not know gives an exit code from the helper itself. In the next
  // check there is no helper to start, and that is reported as -1.
  EXPECT_EQ(RunComRegHelper(helper, server, "--register-everything"), kGeneralFailure);
  EXPECT_EQ(RunComRegHelper(dir / "nohelper.exe", server, kComRegServer), -1);
  EXPECT_FALSE(RegisterServerFile64(dir / "nohelper.exe", server));
}

}  // namespace
}  // namespace ky
