// Registry and INI variables read live from the real registry and an INI file (Windows).
#include <gtest/gtest.h>

#include "model/access.h"
#include "model/database.h"
#include "model/store_reader.h"
#include "sys/inicache.h"
#include "sys/registry.h"
#include "sys/scratch.h"

namespace ky {
namespace {

// Checks variables against the real registry and a real INI file: a test writes a value, sets up a
// variable that points to it and reads it through GetVariable. All registry values are written at
// or below this one key, so the clean-up can remove them in one call. The same cache object serves
// the reader and the test's own writes, which makes a changed INI value visible at once.
constexpr char kKey[] = "HKCU\\Software\\OmbrixModelTest";

class StoreReaderWinTest : public ::testing::Test {
protected:
  // The database gets a bare pointer; the reader stays owned by the fixture.
  StoreReaderWinTest() { db->StoreReader = stores.get(); }
  // Runs even after a failed assertion, so no values are left for the next test. The cache is
  // released here, before the scratch folder and the other members are destroyed.
  ~StoreReaderWinTest() override {
    DeleteKey(kKey, true);
    cache.ReleaseAll();
  }

  TkyVariable* Add(const std::string& name, TkyVarType type) {
    auto* v = db->Variables->AddNew<TkyVariable>();
    v->Name = name;
    v->VarType = type;
    // Differs from the empty fallback that the tests pass to GetVariable, which shows that a
    // missing value yields the variable's own default.
    v->DefValue = "default";
    return v;
  }

  // Has to stay above the reader, which takes it by reference: members are built in this order and
  // destroyed in reverse.
  TIniCache cache;
  std::unique_ptr<TkyStoreReader> stores = CreateWindowsStoreReader(cache);
  std::unique_ptr<TkyMainDatabase> db = TkyMainDatabase::Create();
  test::ScratchFolder scratch;
};

TEST_F(StoreReaderWinTest, RegistryVariables) {
  // Stored with the reference unresolved, so the read has to substitute %Base% in the value.
  ASSERT_TRUE(WriteParamString(std::string(kKey) + "\\Sub", "Path", "%Base%\\bin"));
  ASSERT_TRUE(WriteParamInt(kKey, "Count", 42));
  SetVariable(db.get(), "Base", "C:\\App");
  SetVariable(db.get(), "Leaf", "Sub");

  TkyVariable* path = Add("RegPath", vtReg);
  path->RegKey = std::string(kKey) + "\\%Leaf%";  // key and value name are substituted first
  path->RegParam = "Path";
  TkyVariable* count = Add("RegCount", vtReg);
  count->RegKey = kKey;
  count->RegParam = "Count";
  TkyVariable* missing = Add("RegMissing", vtReg);
  missing->RegKey = kKey;
  missing->RegParam = "Nothing";
  // Here the key itself is missing, not just a value below it; both cases must end in the default.
  TkyVariable* noKey = Add("RegNoKey", vtReg);
  noKey->RegKey = std::string(kKey) + "\\NoSuchKey";

  EXPECT_EQ(GetVariable(db.get(), "RegPath", ""), "C:\\App\\bin");  // and the value itself substituted
  EXPECT_EQ(GetVariableInt(db.get(), "RegCount", 0), 42);
  EXPECT_EQ(GetVariable(db.get(), "RegMissing", ""), "default");
  EXPECT_EQ(GetVariable(db.get(), "RegNoKey", ""), "default");

  ASSERT_TRUE(WriteParamInt(kKey, "Count", 43));  // read live, not cached
  EXPECT_EQ(GetVariableInt(db.get(), "RegCount", 0), 43);
}

TEST_F(StoreReaderWinTest, IniVariables) {
  std::string file = scratch.Write("app.ini", "[Main]\r\nKey=%Base%\\data\r\nOther=2\r\n");
  SetVariable(db.get(), "Folder", scratch.path());
  SetVariable(db.get(), "Base", "C:\\App");

  TkyVariable* key = Add("IniKey", vtIni);
  // No backslash between the two parts: the scratch path already ends with one.
  key->IniFile = "%Folder%app.ini";
  key->IniSection = "Main";
  key->IniParam = "Key";
  TkyVariable* missing = Add("IniMissing", vtIni);
  missing->IniFile = file;
  missing->IniSection = "Main";
  missing->IniParam = "Nothing";
  TkyVariable* noFile = Add("IniNoFile", vtIni);
  noFile->IniFile = scratch / "none\\absent.ini";
  noFile->IniSection = "Main";
  noFile->IniParam = "Key";

  EXPECT_EQ(GetVariable(db.get(), "IniKey", ""), "C:\\App\\data");
  EXPECT_EQ(GetVariable(db.get(), "IniMissing", ""), "default");
  EXPECT_EQ(GetVariable(db.get(), "IniNoFile", ""), "default");

  // Written through the shared cache after the first reads, so a value remembered by the variable
  // would show up here.
  ASSERT_TRUE(cache.WriteString(file, "Main", "Key", "changed"));
  EXPECT_EQ(GetVariable(db.get(), "IniKey", ""), "changed");
}

}  // namespace
}  // namespace ky
