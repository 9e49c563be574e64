/*
 * Builds small packages on disk and unpacks them while recording what the unpacker reports, so
 * that tests can compare the two. BuildPackage turns entries into cabinets, puts the runtime
 * before the first and a trailer behind it. Extract drives TkyUnpacker with callbacks that take
 * their answers from the recipe and collect names, bytes and progress in a TResult.
 * ExtractLikeRuntime calls Extract twice, for the preparation entries and then for the data.
 */
#include "package/package_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "package/container.h"
#include "package/file_layer.h"
#include "package/password.h"
#include "package/settings.h"
#include "package/unpacker.h"

namespace ky::test {

namespace fs = std::filesystem;
using kypack::TCabEntry;
using kypack::TCabOptions;

std::string Native(std::string name) {
  for (char& c : name)
    if (c == '\\') c = PathSeparator();
  return name;
}

// Empty entries stand at the very start and between full ones, where offsets are easily
// miscounted. The date and attribute lines below address entries by index, so a new row must go at
// the end or shift them.
std::vector<TCabEntry> SampleEntries() {
  std::vector<TCabEntry> e = {
      {"empty-first", ""},
      {"packagedb", test::SampleData(300, 1, true)},
      {"maindb", test::SampleData(5000, 2, true)},
      {"plugins\\0\\wizard.dll", test::SampleData(40000, 3)},
      {"data\\core\\bin\\app.exe", test::SampleData(100000, 4)},
      {"data\\core\\empty.txt", ""},
      {"data\\docs\\readme.txt", test::SampleData(70000, 5, true)},
  };
  e[4].Date = uint16_t((40 << 9) | (5 << 5) | 17);  // 05/17/2020
  // DOS time counts seconds in steps of two, so this is 10:20:30.
  e[4].Time = uint16_t((10 << 11) | (20 << 5) | 15);
  e[6].Attributes = 0x21;  // read-only
  return e;
}


// Writes dir/name (runtime + first cabinet + trailer) and the further cabinets beside it.
std::vector<std::string> BuildPackage(const TTempDir& dir, const std::string& name,
                                      const std::vector<TCabEntry>& entries, const TPackageRecipe& recipe) {
  TCabOptions o;
  o.Compression = recipe.Compression;
  o.MaxCabinetSize = recipe.CabSize;
  o.FirstName = name;
  o.SetBaseName = "pkg";
  std::vector<TCabEntry> stored = entries;
  if (!recipe.Password.empty()) {
    o.Key = PackageKey(recipe.Password);
    // Entries outside data stay unencrypted, because they must be readable before a password is
    // known.
    for (auto& e : stored) e.Plain = !IsDataEntry(e.Name);
  }
  auto cabs = kypack::WriteCabinets(stored, o);
  uint8_t s = recipe.Scramble ? settings::kScrambleByte : 0;
  std::vector<std::string> names;
  for (auto& c : cabs) {
    // Scrambling comes before the runtime is put in front, so the runtime itself stays as it is.
    kypack::Scramble(c.Bytes, s);
    names.push_back(c.Name);
  }
  for (size_t i = 1; i < cabs.size(); ++i) test::WriteBytes(dir / cabs[i].Name, cabs[i].Bytes);
  std::string file = recipe.Runtime + cabs[0].Bytes;
  TPackageTrailer t;
  t.RuntimeSize = uint32_t(recipe.Runtime.size());
  // Covers runtime, first cabinet and the trailer itself, but not the further cabinets, which are
  // separate files.
  t.ContainerSize = uint32_t(file.size() + kTrailerSize);
  t.Flags = recipe.Scramble ? pfScrambled : 0;
  test::WriteBytes(dir / name, file + EncodeTrailer(t));
  return names;
}



TResult Extract(const std::string& archive, const std::string& outDir, const TExtractRecipe& recipe) {
  TResult r;
  TkyUnpacker u(recipe.Library ? recipe.Library : &InProcessUnpackLibrary(), archive, recipe.Scramble, recipe.Index);
  if (!recipe.Password.empty()) u.SetPassword(recipe.Password);
  // Only answers 1 and 2 name a destination and create its folders; for others dest is left
  // untouched.
  auto before = [&](const std::string& name, uint32_t, uint32_t, double, std::string& dest) {
    r.Announced.push_back(name);
    int answer = recipe.Answer ? recipe.Answer(name) : 1;
    if (answer == 1 || answer == 2) {
      dest = outDir + PathSeparator() + Native(name);
      fs::create_directories(fs::path(dest).parent_path());
    }
    return answer;
  };
  auto after = [&](const std::string& name, uint32_t, uint32_t, const std::string& dest, double) {
    // The file is read during the notification, so it must be complete on disk by then.
    r.Files[name] = test::ReadBytes(dest);
    return 1;
  };
  auto locate = [&](const std::string& cab, std::string& folder, bool unreadable) {
    r.Located.push_back(cab + (unreadable ? " (unreadable)" : ""));
    if (recipe.LocateFolder.empty()) return false;
    folder = recipe.LocateFolder;
    return true;
  };
  auto progress = [&](const std::string& name, const std::string&, uint32_t, uint32_t chunk, uint32_t written) {
    // An entry decoded again (its cabinet was asked for once more) starts over.
    if (written == 0) r.Progress[name] = 0;
    // written is the count before this chunk: after a first chunk of 100 bytes the next call must
    // say 100. A gap or a repeat fails here.
    EXPECT_EQ(written, r.Progress[name]) << name;
    r.Progress[name] += chunk;
    return 1;
  };
  auto replace = [&](const std::string& name, uint32_t, uint32_t, double, std::string& dest) {
    r.Replaced.push_back(name);
    const int answer = recipe.Replace ? recipe.Replace(name) : 1;
    // No folder is created, as the earlier answer 2 has already done that.
    if (answer == 1) dest = outDir + PathSeparator() + Native(name);
    return answer;
  };
  r.Ok = u.Extract(before, after, locate, progress, replace);
  return r;
}


bool IsDataEntry(const std::string& name) {
  return name.size() >= 5 && (name.compare(0, 5, "data\\") == 0 || name.compare(0, 5, "DATA\\") == 0);
}

TResult ExtractLikeRuntime(const std::string& archive, const std::string& outDir, const TExtractRecipe& recipe) {
  TExtractRecipe prep = recipe;
  prep.Password.clear();
  // Answering -1 at the first data entry ends this pass there, so it needs no password.
  // Preparation entries must therefore come first in the package.
  prep.Answer = [](const std::string& name) { return IsDataEntry(name) ? -1 : 1; };
  TResult r = Extract(archive, outDir, prep);
  if (!r.Ok) return r;
  TExtractRecipe pass = recipe;
  pass.Answer = [](const std::string& name) { return IsDataEntry(name) ? 1 : 0; };
  TResult d = Extract(archive, outDir, pass);
  r.Ok = d.Ok;
  // Announced and Located describe the data pass alone, while files and progress of both passes
  // are merged.
  r.Announced = d.Announced;
  r.Located = d.Located;
  for (auto& [k, v] : d.Files) r.Files[k] = v;
  for (auto& [k, v] : d.Progress) r.Progress[k] = v;
  return r;
}

}  // namespace ky::test
