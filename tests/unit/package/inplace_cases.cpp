// Entries answered 2 over the files already in the target folder (package_fixture.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "package/file_layer.h"
#include "package/package_fixture.h"

namespace ky::test {

namespace fs = std::filesystem;

namespace {

// One file in the target folder before extraction and what must become of it. A row with asked
// false still carries replaceAnswer 1, because an identical file has to end up like a written one:
// notified, full progress, the entry's time.
struct TCase {
  const char* name;
  size_t size;
  // What the target folder holds before, made from the entry's bytes (none: no file).
  std::optional<std::string> (*before)(const std::string& data);
  bool readOnly;
  int replaceAnswer;  // the engine's answer when it is asked
  bool asked;         // the file is not the same, so the engine is asked
};

// XOR with a nonzero constant changes the byte whatever it was, so the result keeps its length and
// differs at exactly one place. The index must lie inside the string, so an empty entry cannot be
// flipped.
std::string Flip(std::string s, size_t at) {
  s[at] = char(s[at] ^ 0x5A);
  return s;
}

// The rows vary where a difference shows: at byte 150000 of 200000 a long equal start comes first,
// and in the last byte of 70000 everything before it matches. "read-only" has equal bytes and is
// asked about all the same. "stops" must stay the last row, since the entry packed after it has to
// remain unannounced.
const TCase kCases[] = {
    {"same", 200000, [](const std::string& d) -> std::optional<std::string> { return d; }, false, 1, false},
    {"same-empty", 0, [](const std::string& d) -> std::optional<std::string> { return d; }, false, 1, false},
    {"differs-late", 200000, [](const std::string& d) -> std::optional<std::string> { return Flip(d, 150000); },
     false, 1, true},
    {"differs-last", 70000, [](const std::string& d) -> std::optional<std::string> { return Flip(d, d.size() - 1); },
     false, 1, true},
    {"longer", 50000, [](const std::string& d) -> std::optional<std::string> { return d + "x"; }, false, 1, true},
    {"shorter", 50000, [](const std::string& d) -> std::optional<std::string> { return d.substr(1); }, false, 1,
     true},
    {"missing", 30000, [](const std::string&) -> std::optional<std::string> { return std::nullopt; }, false, 1, true},
    {"read-only", 40000, [](const std::string& d) -> std::optional<std::string> { return d; }, true, 1, true},
    {"left-by-the-engine", 60000, [](const std::string& d) -> std::optional<std::string> { return Flip(d, 10); },
     false, 0, true},
    {"stops", 80000, [](const std::string& d) -> std::optional<std::string> { return Flip(d, 0); }, false, -1, true},
};

}  // namespace

// Packs one entry per case, puts the prepared files in the output folder, then answers 2 for the
// data entries and checks which names reached the replace callback. The whole run is done once
// plain and once with encrypted data entries, each in its own folder.
void CheckEntriesComparedInPlace(const TUnpackLibrary* library, bool decodeAhead) {
  std::vector<kypack::TCabEntry> entries = {{"packagedb", "<package/>"}};
  for (size_t i = 0; i < std::size(kCases); ++i)
    entries.push_back({std::string("data\\c\\") + kCases[i].name, SampleData(kCases[i].size, uint32_t(i + 40))});
  entries.push_back({"data\\c\\after-the-stop", SampleData(1000, 99)});
  // Enough for an extractor with threads to start them (a megabyte); else too little.
  if (decodeAhead)
    for (int i = 0; i < 12; ++i) entries.insert(entries.begin() + 1, {"data\\f\\" + std::to_string(i), SampleData(90000, uint32_t(i))});
  for (const std::string password : {"", "pw"}) {
    SCOPED_TRACE(password.empty() ? "without a password" : "with a password");
    TTempDir dir;
    TPackageRecipe recipe;
    recipe.Password = password;
    BuildPackage(dir, "setup.exe", entries, recipe);
    const fs::path out = dir.Path() / "out";
    // The files are dated 400 days back, so a time that extraction has set can be told from one it
    // left alone.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    std::map<std::string, std::optional<std::string>> before;
    std::map<std::string, fs::file_time_type> times;  // as the file system keeps them
    for (size_t i = 0; i < std::size(kCases); ++i) {
      const TCase& c = kCases[i];
      const std::string path = (out / "data" / "c" / c.name).string();
      // Counted from the end, because decodeAhead inserts 12 entries behind packagedb. With the 10
      // cases, case 0 sits at 12 - 10 - 1 = 1 without them and at 24 - 10 - 1 = 13 with them.
      before[c.name] = c.before(entries[entries.size() - std::size(kCases) - 1 + i].Data);
      if (!before[c.name]) continue;
      fs::create_directories(fs::path(path).parent_path());
      WriteBytes(path, *before[c.name]);
      fs::last_write_time(path, old);
      times[c.name] = fs::last_write_time(path);
      // Write permission goes last, after the bytes and the time have been set, as both could fail
      // on a read-only file.
      if (c.readOnly) fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                      fs::perm_options::remove);
    }
    TExtractRecipe x;
    x.Library = library;
    x.Password = password;
    x.Answer = [](const std::string& name) { return IsDataEntry(name) ? 2 : 0; };
    x.Replace = [](const std::string& name) {
      for (const TCase& c : kCases)
        if (name == std::string("data\\c\\") + c.name) return c.replaceAnswer;
      // Reached for the 12 extra entries, which have no row in the table and no file in the
      // folder.
      return 1;
    };
    TResult r = Extract(dir / "setup.exe", out.string(), x);
    ASSERT_TRUE(r.Ok) << "a stop by the engine is no failure";
    EXPECT_NE(std::find(r.Announced.begin(), r.Announced.end(), "data\\c\\stops"), r.Announced.end());
    EXPECT_EQ(std::find(r.Announced.begin(), r.Announced.end(), "data\\c\\after-the-stop"), r.Announced.end());
    for (size_t i = 0; i < std::size(kCases); ++i) {
      const TCase& c = kCases[i];
      SCOPED_TRACE(c.name);
      const std::string name = std::string("data\\c\\") + c.name;
      const std::string& data = entries[entries.size() - std::size(kCases) - 1 + i].Data;
      const std::string path = (out / "data" / "c" / c.name).string();
      const bool asked = std::find(r.Replaced.begin(), r.Replaced.end(), name) != r.Replaced.end();
      EXPECT_EQ(asked, c.asked);
      // Taken from the answer alone, so it is also true for the rows that are never asked about.
      const bool written = c.replaceAnswer == 1;
      EXPECT_EQ(r.Files.count(name), written ? 1u : 0u) << "the after-file notification";
      if (written) {
        EXPECT_TRUE(ReadBytes(path) == data) << "the entry's bytes";
        // For "missing" no time was stored, so the map supplies a default time point here.
        EXPECT_NE(fs::last_write_time(path), times[c.name]) << "the entry's time";
        EXPECT_EQ(r.Progress[name], data.size());
      } else if (before[c.name]) {
        EXPECT_TRUE(ReadBytes(path) == *before[c.name]) << "left as it was";
        EXPECT_EQ(fs::last_write_time(path), times[c.name]);
      }
      if (c.readOnly) fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    }
  }
}

}  // namespace ky::test
