// "unpack.dll" under Windows: the three exports by name, the same extraction as the
// in-process extractor, and the stored file times and attributes on the extracted files.
#include <gtest/gtest.h>

#include "package/package_fixture.h"
#include "sys/win.h"

namespace ky {
namespace {

using namespace ky::test;

class UnpackDll : public ::testing::Test {
protected:
  void SetUp() override {
    module_ = LoadLibraryA("unpack.dll");
    ASSERT_NE(module_, nullptr) << "unpack.dll beside the test program";
    lib_.Open = reinterpret_cast<TUnpackOpenProc>(GetProcAddress(module_, "Open"));
    lib_.Enumerate = reinterpret_cast<TUnpackEnumerateProc>(GetProcAddress(module_, "Enumerate"));
    lib_.Close = reinterpret_cast<TUnpackCloseProc>(GetProcAddress(module_, "Close"));
    ASSERT_TRUE(lib_.Open && lib_.Enumerate && lib_.Close) << "undecorated exports";
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
  TUnpackLibrary lib_;
};

TEST_F(UnpackDll, ExtractsAProtectedCabinetSet) {
  TTempDir dir;
  auto entries = SampleEntries();
  entries[3].Attributes = 0x22;  // hidden, archive
  TPackageRecipe recipe;
  recipe.Runtime = SampleData(10000, 3);
  recipe.Scramble = true;
  recipe.Password = "pw";
  recipe.CabSize = 60000;
  recipe.Compression = kypack::TCompression::None;
  auto names = BuildPackage(dir, "setup.exe", entries, recipe);
  ASSERT_GE(names.size(), 3u);
  TExtractRecipe x;
  x.Scramble = true;
  x.Password = "pw";
  x.Library = &lib_;
  TResult r = ExtractLikeRuntime(dir / "setup.exe", dir / "out", x);
  ASSERT_TRUE(r.Ok);
  for (auto& e : entries) EXPECT_TRUE(r.Files[e.Name] == e.Data) << e.Name;

  std::string app = dir / "out\\data\\core\\bin\\app.exe";
  HANDLE h = CreateFileA(app.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME utc, local;
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &utc));
  CloseHandle(h);
  WORD date = 0, time = 0;
  FileTimeToLocalFileTime(&utc, &local);
  FileTimeToDosDateTime(&local, &date, &time);
  EXPECT_EQ(date, entries[4].Date);
  EXPECT_EQ(time, entries[4].Time);
  DWORD a = GetFileAttributesA((dir / "out\\plugins\\0\\wizard.dll").c_str());
  EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(GetFileAttributesA((dir / "out\\data\\docs\\readme.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  // Leave the folder removable.
  SetFileAttributesA((dir / "out\\data\\docs\\readme.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesA((dir / "out\\plugins\\0\\wizard.dll").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(UnpackDll, RefusesAnEscapingEntry) {
  TTempDir dir;
  BuildPackage(dir, "p.kyp", {{"packagedb", "<package/>"}, {"..\\..\\evil.txt", "x"}}, {});
  TExtractRecipe x;
  x.Library = &lib_;
  EXPECT_FALSE(Extract(dir / "p.kyp", dir / "out\\deep", x).Ok);
  EXPECT_EQ(GetFileAttributesA((dir / "evil.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace ky
