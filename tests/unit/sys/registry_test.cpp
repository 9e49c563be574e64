/*
 * Checks the registry layer against the real registry: values written through it are read back
 * through it or compared with the raw bytes the system holds. The fixture's tests work mainly
 * below HKCU\Software\KyUnitTest, which is deleted before and after each of them, so two must not
 * run at once under one user. Failures are injected by objects that act only while they are in
 * scope.
 */
#include "sys/registry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sys/faults.h"
#include "sys/regkeys.h"

namespace ky {
namespace {

// Raw bytes and type of a value, read past the layer.
bool RawValue(HKEY root, const std::string& sub, const std::string& name, DWORD& type, std::string& data) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(root, sub.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  // A value above 256 bytes makes the query fail with ERROR_MORE_DATA and is reported as absent.
  char buf[256];
  DWORD size = sizeof buf;
  LONG rc = RegQueryValueExA(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS) return false;
  // Copies by size, not up to the first zero, so that terminators and inner zeros can be compared.
  data.assign(buf, size);
  return true;
}

// SetUp also clears what an aborted run left behind. It creates nothing: the key appears with a
// test's first write.
class RegistryTest : public ::testing::Test {
protected:
  // Has no root, for direct system calls. It must stay declared before `key`, whose initializer
  // reads it.
  const std::string sub = "Software\\KyUnitTest\\Registry";
  const std::string key = "HKCU\\" + sub;
  void SetUp() override { DeleteKey("HKCU\\Software\\KyUnitTest", true); }
  void TearDown() override {
    DeleteKey("HKCU\\Software\\KyUnitTest", true);
    ASSERT_FALSE(KeyExists("HKCU\\Software\\KyUnitTest"));
  }
};

TEST_F(RegistryTest, RootPaths) {
  EXPECT_TRUE(KeyExists("HKLM"));
  EXPECT_TRUE(KeyExists("HKLM\\"));
  EXPECT_TRUE(KeyExists("hklm\\software"));
  EXPECT_TRUE(KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft"));
  ASSERT_TRUE(WriteParamString("hkcu\\" + sub, "v", "same"));
  EXPECT_EQ(ReadParam("HKEY_CURRENT_USER\\" + sub + "\\", "v", ""), "same");
  EXPECT_EQ(ReadParam(sub, "v", ""), "same");  // no root: HKEY_CURRENT_USER

  // A root outside the table is a subkey of HKEY_CURRENT_USER.
  ASSERT_TRUE(WriteParamString("HKCC\\KyUnitTestCC", "v", "cc"));
  DWORD type = 0;
  std::string data;
  EXPECT_TRUE(RawValue(HKEY_CURRENT_USER, "HKCC\\KyUnitTestCC", "v", type, data));
  EXPECT_EQ(data, std::string("cc\0", 3));
  // This key lies outside the fixture's subtree, so the test has to remove it itself.
  EXPECT_TRUE(DeleteKey("HKCU\\HKCC", true));
  EXPECT_FALSE(KeyExists("HKCU\\HKCC"));
}

// One write and its expected outcome. With `ok` false no value may exist afterwards, and the
// stored type and bytes are not compared.
struct WriteCase {
  const char* name;
  uint32_t type;
  std::string text;
  bool ok;
  DWORD storedType;
  std::string stored;    // the bytes in the registry
  std::string readBack;  // ReadParam's text
};

TEST_F(RegistryTest, WriteParamByTypeAndReadBack) {
  // Lengths are given explicitly because a literal with inner zeros would otherwise be cut at the
  // first one. An odd last hex digit is dropped ("ABC" stores the single byte AB), and a final
  // line break adds no empty string to a multi value.
  const WriteCase cases[] = {
      {"string", 1, "text", true, REG_SZ, std::string("text\0", 5), "text"},
      {"empty string", 1, "", true, REG_SZ, std::string("\0", 1), ""},
      {"dword all ones", 4, "4294967295", true, REG_DWORD, std::string(4, '\xFF'), "4294967295"},
      {"dword -1", 4, "-1", true, REG_DWORD, std::string(4, '\xFF'), "4294967295"},
      {"dword no number", 4, "many", true, REG_DWORD, std::string(4, '\0'), "0"},
      {"dword hex", 4, "$10", true, REG_DWORD, std::string("\x10\0\0\0", 4), "16"},
      {"binary", 3, "0a 1B ff", true, REG_BINARY, "\x0A\x1B\xFF", "0A1BFF"},
      {"binary odd", 3, "ABC", true, REG_BINARY, "\xAB", "AB"},
      {"binary empty", 3, "", true, REG_BINARY, "", ""},
      {"multi", 7, "a\r\nb", true, REG_MULTI_SZ, std::string("a\0b\0\0", 5), "a\r\nb"},
      {"multi lf", 7, "a\nb\n", true, REG_MULTI_SZ, std::string("a\0b\0\0", 5), "a\r\nb"},
      {"multi empty", 7, "", true, REG_MULTI_SZ, std::string("\0", 1), ""},
      {"type 5", 5, "1", false, 0, "", "default"},
      {"type 11", 11, "1", false, 0, "", "default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WriteParam(key, c.name, c.type, c.text), c.ok);
    DWORD type = 0;
    std::string data;
    bool present = RawValue(HKEY_CURRENT_USER, sub, c.name, type, data);
    EXPECT_EQ(present, c.ok);
    if (present) {
      EXPECT_EQ(type, c.storedType);
      EXPECT_EQ(data, c.stored);
      EXPECT_EQ(GetParamType(key, c.name), c.storedType);
      EXPECT_EQ(GetParamSize(key, c.name), c.stored.size());
    }
    // Runs for refused types too: nothing was stored, so the default comes back.
    EXPECT_EQ(ReadParam(key, c.name, "default"), c.readBack);
  }
}

TEST_F(RegistryTest, ReadsAndDefaults) {
  EXPECT_EQ(ReadParam(key, "missing", "def"), "def");
  EXPECT_EQ(ReadParam(key, "missing", ""), "");
  EXPECT_EQ(ReadParamInt(key, "missing", -3), -3);
  EXPECT_EQ(ReadParamString(key, "missing", "d", false), "d");
  EXPECT_EQ(GetParamType(key, "missing"), 0u);
  EXPECT_EQ(GetParamSize(key, "missing"), 0u);

  // A REG_DWORD that cannot be read as four bytes gives the default as a number.
  const char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(WriteParamRaw(key, "wide", REG_DWORD, 8, eight));
  EXPECT_EQ(ReadParam(key, "wide", "12"), "12");
  // The default passes through an unsigned 32-bit number: 4294967295 survives, while text that is
  // no number becomes 0.
  EXPECT_EQ(ReadParam(key, "wide", "4294967295"), "4294967295");
  EXPECT_EQ(ReadParam(key, "wide", "junk"), "0");

  // Expandable strings are stored as given and expanded on reading.
  ASSERT_TRUE(WriteParamExpandString(key, "exp", "%KY_REG_TEST%\\x"));
  // Set only after the write, so the expanded path can come from the read alone.
  SetEnvironmentVariableA("KY_REG_TEST", "C:\\kyvalue");
  EXPECT_EQ(ReadParam(key, "exp", ""), "C:\\kyvalue\\x");
  EXPECT_EQ(ReadParamString(key, "exp", "", false), "%KY_REG_TEST%\\x");
  EXPECT_EQ(GetParamType(key, "exp"), static_cast<uint32_t>(REG_EXPAND_SZ));

  // The top bit tells the two readers apart: ReadParamInt gives -2147483647, ReadParam the
  // unsigned 2147483649.
  ASSERT_TRUE(WriteParamInt(key, "n", 0x80000001u));
  EXPECT_EQ(ReadParamInt(key, "n", 0), static_cast<int32_t>(0x80000001u));
  EXPECT_EQ(ReadParam(key, "n", ""), "2147483649");

  std::vector<uint8_t> bytes;
  ASSERT_TRUE(WriteParamHex(key, "bin", "00 01 FE"));
  ASSERT_TRUE(ReadParamBinary(key, "bin", bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0x01, 0xFE}));
  EXPECT_FALSE(ReadParamBinary(key, "missing", bytes));

  // The empty string in the middle looks like the end of the list; a reader stopping there would
  // return just "one".
  ASSERT_TRUE(WriteParamMulti(key, "multi", {"one", "", "three"}));
  EXPECT_EQ(ReadParam(key, "multi", ""), "one\r\n\r\nthree");

  ASSERT_TRUE(WriteParamString(key, "", "default value"));
  EXPECT_EQ(ReadParam(key, "", ""), "default value");
}

TEST_F(RegistryTest, KeysAndValues) {
  ASSERT_TRUE(WriteParamString(key + "\\b", "x", "1"));
  ASSERT_TRUE(WriteParamString(key + "\\a\\deep", "x", "1"));
  // The key exists only as the parent of the two written above and has no values of its own.
  EXPECT_FALSE(KeyHasParams(key));  // subkeys are not counted
  EXPECT_TRUE(KeyHasParams(key + "\\b"));
  EXPECT_FALSE(KeyHasParams(key + "\\missing"));

  // The old entry must vanish, which shows that the list is replaced and not appended to.
  std::vector<std::string> subkeys{"stale"};
  ListSubKeys(key, subkeys);
  // The registry promises no order of enumeration.
  std::sort(subkeys.begin(), subkeys.end());
  EXPECT_EQ(subkeys, (std::vector<std::string>{"a", "b"}));
  ListSubKeys(key + "\\missing", subkeys);
  EXPECT_TRUE(subkeys.empty());

  EXPECT_TRUE(ParamExists(key + "\\b", "x"));
  EXPECT_TRUE(DeleteParam(key + "\\b", "x"));
  EXPECT_FALSE(ParamExists(key + "\\b", "x"));
  EXPECT_FALSE(DeleteParam(key + "\\b", "x"));
  EXPECT_FALSE(DeleteParam(key + "\\missing", "x"));

  const std::string name = MakeUniqueParamName(key + "\\b", "Ky");
  EXPECT_EQ(name.rfind("Ky", 0), 0u);
  EXPECT_GT(name.size(), 2u);
  // The name is only proposed; no value is created under it.
  EXPECT_FALSE(ParamExists(key + "\\b", name));
}

TEST_F(RegistryTest, DeleteKeyPlainAndRecursive) {
  ASSERT_TRUE(WriteParamString(key + "\\a\\b\\c", "x", "1"));
  ASSERT_TRUE(WriteParamString(key + "\\a\\d", "", "1"));
  // The system refuses to delete a key that still has subkeys.
  EXPECT_FALSE(DeleteKey(key + "\\a", false));
  EXPECT_TRUE(KeyExists(key + "\\a\\b\\c"));
  // A value in the key does not prevent a plain deletion, only subkeys do. The trailing backslash
  // is accepted.
  EXPECT_TRUE(DeleteKey(key + "\\a\\d\\", false));
  EXPECT_FALSE(KeyExists(key + "\\a\\d"));
  EXPECT_TRUE(DeleteKey(key + "\\a\\", true));
  EXPECT_FALSE(KeyExists(key + "\\a"));
  EXPECT_TRUE(KeyExists(key));
  EXPECT_FALSE(DeleteKey(key + "\\missing", false));
}

// Counts every key deletion the layer attempts and lets none happen.
class CountingHooks : public FaultHooks {
public:
  int deletions = 0;
  // Installs itself for the whole layer. The destructor leaves no hooks installed instead of
  // restoring earlier ones, so such objects must not be nested.
  CountingHooks() { SetFaultHooks(this); }
  ~CountingHooks() override { SetFaultHooks(nullptr); }
  bool Fail(FaultPoint point, const std::string&) override {
    if (point == FaultPoint::KeyDelete) ++deletions;
    return point == FaultPoint::KeyDelete;
  }
  bool IsProtected(const std::string&) override { return false; }
};

TEST_F(RegistryTest, RootIsNeverDeleted) {
  // Must exist before the first DeleteKey: should a root get past the layer's check, the hook
  // stops the recursive deletion from reaching the user's real keys.
  CountingHooks hooks;
  for (const char* root : {"HKCU", "HKCU\\", "HKEY_LOCAL_MACHINE\\", ""}) EXPECT_FALSE(DeleteKey(root, true)) << root;
  // The false results alone prove little, as the hook would cause them too. A count of zero shows
  // that the layer refused before attempting anything.
  EXPECT_EQ(hooks.deletions, 0);
  EXPECT_TRUE(KeyExists("HKCU\\Software"));
}

TEST_F(RegistryTest, InjectedFailures) {
  {
    FaultPlan plan;
    plan.FailOn(FaultPoint::KeyCreate, key + "\\no");
    EXPECT_FALSE(WriteParamString(key + "\\no", "x", "1"));
    EXPECT_FALSE(KeyExists(key + "\\no"));
    EXPECT_TRUE(WriteParamString(key + "\\yes", "x", "1"));  // other keys are unaffected
    // A value is addressed by its key's path, a backslash and its name.
    plan.FailOn(FaultPoint::ValueSet, key + "\\yes\\y");
    EXPECT_FALSE(WriteParamString(key + "\\yes", "y", "1"));
    EXPECT_FALSE(ParamExists(key + "\\yes", "y"));
    plan.FailOn(FaultPoint::KeyDelete, key + "\\yes");
    EXPECT_FALSE(DeleteKey(key + "\\yes", true));
    EXPECT_TRUE(KeyExists(key + "\\yes"));
    // The star matches every path, so even a key that exists cannot be opened.
    plan.FailOn(FaultPoint::KeyOpen, "*");
    EXPECT_EQ(ReadParam(key + "\\yes", "x", "def"), "def");
  }
  // With the plan gone the same read finds the value, so the default above came from the injected
  // failure.
  EXPECT_EQ(ReadParam(key + "\\yes", "x", "def"), "1");
}

// Holds only if nothing has called Enable64BitMode earlier in the run, since that raises the flag
// to 0x100.
TEST(Registry64, WithoutTheSwitch) {
  EXPECT_EQ(RegViewFlag(), 0u);
}

}  // namespace
}  // namespace ky
