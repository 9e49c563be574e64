// "unpack.dll" under Windows: the three exports by name, the same extraction as the
// in-process extractor, and the stored file times and attributes on the extracted files.
#include <gtest/gtest.h>

#include <filesystem>

#include "package/package_fixture.h"
#include "sys/win.h"

namespace ky {
namespace {

using namespace ky::test;
namespace fs = std::filesystem;

class UnpackDll : public ::testing::Test {
protected:
  void SetUp() override {
    module_ = LoadLibraryA("unpack.dll");
    ASSERT_NE(module_, nullptr) << "unpack.dll beside the test program";
    // Through the generic function pointer type: the exports' own types differ from FARPROC's.
    auto proc = [this](const char* name) { return reinterpret_cast<void (*)()>(GetProcAddress(module_, name)); };
    lib_.Open = reinterpret_cast<TUnpackOpenProc>(proc("Open"));
    lib_.Enumerate = reinterpret_cast<TUnpackEnumerateProc>(proc("Enumerate"));
    lib_.Close = reinterpret_cast<TUnpackCloseProc>(proc("Close"));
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

// Many entries, each in a folder of its own, over a cabinet set: the entries decoded ahead
// on the worker threads arrive in order, whole, with their progress, whatever the answers.
TEST_F(UnpackDll, DecodesAheadInOrderWithTheAnswers) {
  TTempDir dir;
  std::vector<kypack::TCabEntry> entries = {{"packagedb", "<package/>"}};
  for (int i = 0; i < 240; ++i) {
    // sizes from nothing to 1.2 MB, one beside the other
    const size_t size = i % 40 == 7 ? 1200000 : static_cast<size_t>((i * 7919) % 30000);
    entries.push_back({"data\\c\\f" + std::to_string(i) + ".bin", SampleData(size, uint32_t(i + 10), i % 3 == 0)});
  }
  TPackageRecipe recipe;
  recipe.CabSize = 900000;
  auto names = BuildPackage(dir, "setup.exe", entries, recipe);
  ASSERT_GE(names.size(), 3u);
  for (int stopAt : {-1, 150}) {
    TExtractRecipe x;
    x.Library = &lib_;
    x.Answer = [stopAt](const std::string& name) {
      if (!IsDataEntry(name)) return 0;
      const int i = std::stoi(name.substr(name.rfind('f') + 1));
      if (i == stopAt) return -1;
      return i % 5 == 2 ? 0 : 1;  // every fifth entry skipped
    };
    const std::string out = dir / ("out" + std::to_string(stopAt));
    TResult r = Extract(dir / "setup.exe", out, x);
    ASSERT_TRUE(r.Ok) << stopAt;
    const size_t announced = stopAt < 0 ? entries.size() : size_t(stopAt) + 2;
    ASSERT_EQ(r.Announced.size(), announced);
    for (size_t k = 0; k < announced; ++k) EXPECT_EQ(r.Announced[k], entries[k].Name);
    for (size_t k = 1; k < entries.size(); ++k) {
      const int i = int(k) - 1;
      const bool written = (stopAt < 0 || i < stopAt) && i % 5 != 2;
      ASSERT_EQ(r.Files.count(entries[k].Name), written ? 1u : 0u) << entries[k].Name;
      if (!written) continue;
      EXPECT_TRUE(r.Files[entries[k].Name] == entries[k].Data) << entries[k].Name;
      EXPECT_EQ(r.Progress[entries[k].Name], entries[k].Data.size()) << entries[k].Name;
    }
  }
}

// The workers that decode ahead read the cabinet where the enumeration's search found it:
// behind a signature inside the runtime part that the signature index skips, or one that a
// scrambled package does not match; without either the cabinet is not found.
TEST_F(UnpackDll, DecodesAheadFromTheCabinetTheSearchFound) {
  TTempDir dir;
  std::vector<kypack::TCabEntry> entries = {{"packagedb", "<package/>"}};
  for (int i = 0; i < 40; ++i)
    entries.push_back({"data\\c\\f" + std::to_string(i) + ".bin", SampleData(size_t(i * 3000), uint32_t(i + 3), i % 2 == 0)});
  std::string runtime = SampleData(300000, 5);
  runtime.replace(1234, 8, std::string("MSCF\0\0\0\0", 8));
  runtime.replace(1250, 40, std::string(40, '\0'));
  const struct {
    bool scramble;
    int32_t index;
    bool ok;
  } cases[] = {{false, 1, true}, {true, 0, true}, {false, 0, false}};
  for (const auto& c : cases) {
    TPackageRecipe recipe;
    recipe.Runtime = runtime;
    recipe.Scramble = c.scramble;
    BuildPackage(dir, "setup.exe", entries, recipe);
    TExtractRecipe x;
    x.Library = &lib_;
    x.Scramble = c.scramble;
    x.Index = c.index;
    const std::string out = dir / ("out" + std::to_string(c.scramble) + std::to_string(c.index));
    TResult r = Extract(dir / "setup.exe", out, x);
    ASSERT_EQ(r.Ok, c.ok) << "scramble " << c.scramble << " index " << c.index;
    if (!c.ok) continue;
    for (const auto& e : entries) EXPECT_TRUE(r.Files[e.Name] == e.Data) << e.Name;
  }
}

// Without a password the bytes decoded ahead are compared; with one (a data hook, no decoding
// ahead) the decompressor's.
TEST_F(UnpackDll, KeepsTheSameFilesAndReplacesTheOthersAfterAsking) { CheckEntriesComparedInPlace(&lib_, true); }

// A file that another program holds open for writing is not compared: the engine is asked, and
// the file is left alone when it answers so.
TEST_F(UnpackDll, AFileHeldOpenIsNotCompared) {
  TTempDir dir;
  const std::string data = SampleData(5000, 8);
  BuildPackage(dir, "p.kyp", {{"packagedb", "<package/>"}, {"data\\c\\held.bin", data}}, {});
  const std::string path = dir / "out\\data\\c\\held.bin";
  fs::create_directories(fs::path(path).parent_path());
  WriteBytes(path, data);
  HANDLE held = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  TExtractRecipe x;
  x.Library = &lib_;
  x.Answer = [](const std::string& name) { return IsDataEntry(name) ? 2 : 0; };
  x.Replace = [](const std::string&) { return 0; };
  TResult r = Extract(dir / "p.kyp", dir / "out", x);
  CloseHandle(held);
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Replaced, std::vector<std::string>{"data\\c\\held.bin"});
  EXPECT_EQ(r.Files.count("data\\c\\held.bin"), 0u);
}

// A later cabinet of the set whose data is cut short is needed again (the cabinet-needed
// notification): the engine answers from where it is, and when it fails there once more,
// asks for another folder, from which the entries are read whole.
TEST_F(UnpackDll, AsksAgainForACabinetWhoseDataCannotBeRead) {
  // With a password the entry decoded again is decrypted again from its start.
  for (const std::string password : {"", "pw"}) {
    TTempDir dir;
    std::vector<kypack::TCabEntry> entries = {{"packagedb", "<package/>"}};
    for (int i = 0; i < 12; ++i) entries.push_back({"data\\f" + std::to_string(i), SampleData(90000, uint32_t(i + 1))});
    TPackageRecipe recipe;
    recipe.CabSize = 300000;
    recipe.Password = password;
    auto names = BuildPackage(dir, "setup.exe", entries, recipe);
    ASSERT_GE(names.size(), 3u);
    const std::string second = names[1];
    CreateDirectoryA((dir / "good").c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((dir / second).c_str(), (dir / ("good\\" + second)).c_str(), FALSE));
    // Cut in the middle of its data, the headers left whole.
    const uint64_t size = fs::file_size(dir / second);
    fs::resize_file(dir / second, size - size / 3);

    for (bool answered : {true, false}) {
      TExtractRecipe x;
      x.Library = &lib_;
      x.Password = password;
      x.LocateFolder = answered ? std::string(dir / "good") : std::string();
      x.Answer = [](const std::string& name) { return IsDataEntry(name) ? 1 : 0; };
      TResult r = password.empty() ? Extract(dir / "setup.exe", dir / (answered ? "out" : "out2"), x)
                                   : ExtractLikeRuntime(dir / "setup.exe", dir / (answered ? "out" : "out2"), x);
      ASSERT_EQ(r.Located, std::vector<std::string>{second + " (unreadable)"}) << answered << password;
      EXPECT_EQ(r.Ok, answered) << password;
      if (!answered) continue;
      for (size_t k = 1; k < entries.size(); ++k) {
        EXPECT_TRUE(r.Files[entries[k].Name] == entries[k].Data) << entries[k].Name << password;
        EXPECT_EQ(r.Progress[entries[k].Name], entries[k].Data.size()) << entries[k].Name << password;
      }
    }
  }
}

}  // namespace
}  // namespace ky
