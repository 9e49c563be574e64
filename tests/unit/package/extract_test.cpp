// The cabinet extractor end to end: cabinets written by the packer's writer, embedded in
// package containers, read back through the engine-side unpacker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "kypack/cab_writer.h"
#include "package/cab_extractor.h"
#include "package/container.h"
#include "package/password.h"
#include "package/settings.h"
#include "package/package_fixture.h"
#include "package/test_files.h"
#include "package/unpacker.h"

namespace ky {
namespace {

namespace fs = std::filesystem;
using kypack::TCabEntry;
using kypack::TCabOptions;
using kypack::TCompression;
using test::TTempDir;
using namespace ky::test;

// One set of protection settings, used both to build the package and to extract it. The name
// becomes part of the test name, so it may hold only letters, digits and underscores.
struct TRoundTrip {
  const char* name;
  TCompression compression;
  bool scramble;
  const char* password;
};

class RoundTrip : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(RoundTrip, EveryEntryComesBackByteForByte) {
  const TRoundTrip& c = GetParam();
  TTempDir dir;
  auto entries = SampleEntries();
  TPackageRecipe recipe;
  // With 20000 bytes of runtime in front, the cabinet does not start at offset 0 and has to be
  // found by its signature.
  recipe.Runtime = test::SampleData(20000, 9);
  recipe.Scramble = c.scramble;
  recipe.Password = c.password;
  recipe.Compression = c.compression;
  BuildPackage(dir, "setup.exe", entries, recipe);
  TExtractRecipe x;
  x.Scramble = c.scramble;
  x.Password = c.password;
  TResult r = ExtractLikeRuntime(dir / "setup.exe", dir / "out", x);
  ASSERT_TRUE(r.Ok) << UnpackLastError();
  // This has to be an ASSERT: the loop indexes Announced by the position in entries and would run
  // past its end if an entry were missing.
  ASSERT_EQ(r.Announced.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(r.Announced[i], entries[i].Name);
    // The comparison sits inside EXPECT_TRUE, so a mismatch prints the entry's name and not its
    // binary content.
    EXPECT_TRUE(r.Files[entries[i].Name] == entries[i].Data) << entries[i].Name;
    // Progress is measured in unpacked bytes, so the same total is expected for stored and for
    // compressed packages.
    EXPECT_EQ(r.Progress[entries[i].Name], entries[i].Data.size()) << entries[i].Name;
  }
#ifndef _WIN32
  // The mode bits are read instead of trying to write, because a test run as root could write to a
  // read-only file anyway.
  auto perms = fs::status(dir.Path() / "out" / "data" / "docs" / "readme.txt").permissions();
  EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none) << "read-only attribute kept";
#endif
}

// The password and the scrambling are tried alone and together on compressed data, and together on
// stored data, so a failure that appears in one row only points to the layer or the combination at
// fault.
INSTANTIATE_TEST_SUITE_P(Package, RoundTrip,
                         ::testing::Values(TRoundTrip{"stored", TCompression::None, false, ""},
                                           TRoundTrip{"storedScrambledPassword", TCompression::None, true, "pw"},
                                           TRoundTrip{"best", kBest, false, ""},
                                           TRoundTrip{"bestPassword", kBest, false, "Open Sesame"},
                                           TRoundTrip{"bestScrambled", kBest, true, ""},
                                           TRoundTrip{"bestScrambledPassword", kBest, true, "pw"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Extract, WrongPasswordFailsAsCorruptData) {
  TTempDir dir;
  TPackageRecipe recipe;
  recipe.Password = "right";
  BuildPackage(dir, "p.kyp", SampleEntries(), recipe);
  TExtractRecipe x;
  x.Password = "wrong";
  EXPECT_FALSE(ExtractLikeRuntime(dir / "p.kyp", dir / "out", x).Ok);
  // An empty password is what reads an unprotected package in the round trip; here it must fail
  // just as a wrong one does.
  x.Password = "";
  EXPECT_FALSE(ExtractLikeRuntime(dir / "p.kyp", dir / "out", x).Ok);
}

// Skipped entries are decoded into nothing, so the entries after them decrypt the same.
TEST(Extract, SkippedEntriesDoNotChangeTheDecryptionOfLaterOnes) {
  TTempDir dir;
  auto entries = SampleEntries();
  // The list is both what gets packed and what is compared later, so the names must be changed
  // before BuildPackage runs. Afterwards every entry is a data entry, and the alternating answers
  // below apply to all of them alike.
  for (auto& e : entries)
    if (!IsDataEntry(e.Name)) e.Name = "data\\c\\" + e.Name;
  TPackageRecipe recipe;
  recipe.Password = "pw";
  recipe.Scramble = true;
  BuildPackage(dir, "p.kyp", entries, recipe);
  TExtractRecipe x;
  x.Password = "pw";
  x.Scramble = true;
  int n = 0;
  // The answer 0 skips an entry and 1 extracts it. The counter starts at 0, so entries 0, 2, 4 and
  // so on are skipped. This matches the index checks below only if the question comes once for
  // each entry and in package order.
  x.Answer = [&](const std::string&) { return (n++ % 2) ? 1 : 0; };
  TResult r = Extract(dir / "p.kyp", dir / "out", x);
  ASSERT_TRUE(r.Ok) << UnpackLastError();
  // Skipped entries are announced too, so the count is that of the whole package.
  EXPECT_EQ(r.Announced.size(), entries.size());
  for (size_t i = 1; i < entries.size(); i += 2) EXPECT_TRUE(r.Files[entries[i].Name] == entries[i].Data) << i;
  // count looks a name up without adding it, whereas operator[] would create an empty element for
  // a skipped entry.
  for (size_t i = 0; i < entries.size(); i += 2) EXPECT_EQ(r.Files.count(entries[i].Name), 0u) << i;
}

TEST(Extract, StopByTheEngineIsNoError) {
  TTempDir dir;
  BuildPackage(dir, "p.kyp", SampleEntries(), {});
  TExtractRecipe x;
  // The answer -1 stops the extraction at the first name that begins with data\, and what comes
  // before it is extracted.
  x.Answer = [](const std::string& name) { return name.rfind("data\\", 0) == 0 ? -1 : 1; };
  TResult r = Extract(dir / "p.kyp", dir / "out", x);
  EXPECT_TRUE(r.Ok);
  // The number 4 is tied to SampleEntries: four entries come before data\core\bin\app.exe. That
  // entry is announced, since the question is asked about it, but neither its file nor its folder
  // may be created.
  EXPECT_EQ(r.Files.size(), 4u);
  EXPECT_EQ(r.Announced.back(), "data\\core\\bin\\app.exe");
  EXPECT_FALSE(fs::exists(dir.Path() / "out" / "data"));
}

// --- signature scan ----------------------------------------------------------------------

const std::string kSig("MSCF\0\0\0\0", 8);

// Returns the offset of the match with the given zero-based index, or -1 if there are not that
// many. The file is written anew for each call, so one folder serves all cases.
int64_t Scan(const TTempDir& dir, const std::string& bytes, int32_t index, uint8_t scramble = 0) {
  test::WriteBytes(dir / "scan.bin", bytes);
  auto f = StdFileLayer().OpenRead(dir / "scan.bin");
  return FindCabinetSignature(*f, index, scramble);
}

// Builds a filler of the given size and lays each mark over it at its offset. A mark that fits
// leaves the size unchanged, which the cases at the window boundary and the end of the file rely
// on; one reaching past the end would lengthen the string.
std::string With(size_t size, std::initializer_list<std::pair<size_t, std::string>> marks) {
  std::string b(size, 'x');
  for (auto& [at, s] : marks) b.replace(at, s.size(), s);
  return b;
}

std::string Scrambled(std::string s, uint8_t x) {
  kypack::Scramble(s, x);
  return s;
}

// The in-process extractor compares through its decompressor (it has no threads): a file that
// differs is decoded again, its data decrypted again from the entry's start.
TEST(InPlace, TheSameFilesAreKeptAndTheOthersReplacedAfterTheEngineWasAsked) {
  CheckEntriesComparedInPlace(nullptr, false);
}

TEST(SignatureScan, Cases) {
  TTempDir dir;
  const size_t W = kSignatureWindow;
  const uint8_t S = settings::kScrambleByte;
  // The index counts matches from zero, so index 2 needs three signatures. A signature at W - 4
  // has four bytes on each side of the window boundary. One at W - 12 ends at W - 5, near enough
  // to the boundary to be seen by two overlapping windows; if it were counted twice, index 1 would
  // give W - 12 again instead of W + 5000. With a scramble byte only the scrambled form counts,
  // without one only the plain form.
  struct {
    const char* name;
    std::string bytes;
    int32_t index;
    uint8_t scramble;
    int64_t expect;
  } cases[] = {
      {"atStart", With(1000, {{0, kSig}}), 0, 0, 0},
      {"secondMatch", With(600000, {{100, kSig}, {300000, kSig}}), 1, 0, 300000},
      {"indexTwoIsTheThird", With(600000, {{5, kSig}, {70, kSig}, {590000, kSig}}), 2, 0, 590000},
      {"indexPastTheLast", With(600000, {{100, kSig}, {300000, kSig}}), 2, 0, -1},
      {"acrossWindowBoundary", With(W + 100, {{W - 4, kSig}}), 0, 0, int64_t(W - 4)},
      {"insideOverlapCountedOnce", With(2 * W, {{W - 12, kSig}, {W + 5000, kSig}}), 1, 0, int64_t(W + 5000)},
      {"lastBytesOfFile", With(W + 8, {{W, kSig}}), 0, 0, int64_t(W)},
      {"scrambledSkipsPlain", With(1000, {{10, kSig}, {50, Scrambled(kSig, S)}}), 0, S, 50},
      {"plainSkipsScrambled", With(1000, {{10, Scrambled(kSig, S)}, {50, kSig}}), 0, 0, 50},
      {"partialSignature", With(1000, {{10, kSig.substr(0, 7)}}), 0, 0, -1},
      {"tooShort", std::string("MSCF"), 0, 0, -1},
  };
  for (auto& c : cases) EXPECT_EQ(Scan(dir, c.bytes, c.index, c.scramble), c.expect) << c.name;
}

// An unscrambled signature inside the runtime part is found first, unless the package is
// scrambled or the signature index skips it.
TEST(SignatureScan, SignatureInsideTheRuntime) {
  TTempDir dir;
  // The signature at 1234 is a decoy. The zeros from 1250 on cover its header from byte 16, where
  // a cabinet keeps the offset of its file list, its version and its folder and file counts, so it
  // cannot pass for a real cabinet.
  std::string runtime = With(30000, {{1234, kSig}, {1250, std::string(40, '\0')}});
  struct {
    bool scramble;
    int32_t index;
    bool ok;
  } cases[] = {{false, 0, false}, {false, 1, true}, {true, 0, true}};
  for (auto& c : cases) {
    TPackageRecipe recipe;
    recipe.Runtime = runtime;
    recipe.Scramble = c.scramble;
    BuildPackage(dir, "setup.exe", SampleEntries(), recipe);
    TExtractRecipe x;
    x.Scramble = c.scramble;
    x.Index = c.index;
    TResult r = Extract(dir / "setup.exe", dir / "out", x);
    EXPECT_EQ(r.Ok, c.ok) << "scramble " << c.scramble << " index " << c.index;
    // The file count is compared only where the real cabinet was reached; with the decoy chosen
    // there is nothing to count.
    if (c.ok) {
      EXPECT_EQ(r.Files.size(), SampleEntries().size());
    }
  }
}

// --- cabinet sets ------------------------------------------------------------------------

TEST(CabinetSet, ThreeFilesWithTheMiddleOneMoved) {
  for (bool protect : {false, true}) {
    TTempDir dir;
    std::vector<TCabEntry> entries = {{"packagedb", "<package/>"},
                                      {"data\\c\\big.bin", test::SampleData(200000, 11)},
                                      {"data\\c\\small.txt", test::SampleData(3000, 12, true)},
                                      {"data\\c\\tail.bin", test::SampleData(90000, 13)}};
    TPackageRecipe recipe;
    // The entries hold about 293000 bytes and are stored uncompressed, so with 120000 bytes for
    // each cabinet two are too few and three are enough. big.bin alone is larger than one cabinet
    // and continues into the second, so the extraction cannot get by without the middle file.
    recipe.CabSize = 120000;
    recipe.Compression = TCompression::None;
    if (protect) {
      recipe.Password = "pw";
      recipe.Scramble = true;
    }
    auto names = BuildPackage(dir, "setup.exe", entries, recipe);
    ASSERT_EQ(names.size(), 3u);
    fs::create_directories(dir.Path() / "elsewhere");
    fs::rename(dir / names[1], dir.Path() / "elsewhere" / names[1]);

    TExtractRecipe x;
    x.Password = recipe.Password;
    x.Scramble = recipe.Scramble;
    TResult lost = ExtractLikeRuntime(dir / "setup.exe", dir / "out1", x);
    EXPECT_FALSE(lost.Ok);
    // Without a folder to look in, the engine is asked exactly once, for the moved cabinet, and
    // the extraction then gives up.
    EXPECT_EQ(lost.Located, std::vector<std::string>{names[1]});

    x.LocateFolder = (dir.Path() / "elsewhere").string();
    // A fresh output folder keeps files left by the failed attempt from being taken for results of
    // this one.
    TResult found = ExtractLikeRuntime(dir / "setup.exe", dir / "out2", x);
    ASSERT_TRUE(found.Ok) << UnpackLastError();
    // The third cabinet stayed beside setup.exe and is not in the other folder. A single request
    // shows that it is still found there without asking, after the second came from elsewhere.
    EXPECT_EQ(found.Located, std::vector<std::string>{names[1]});
    for (auto& e : entries) EXPECT_TRUE(found.Files[e.Name] == e.Data) << e.Name << " protect " << protect;
  }
}

// An engine that keeps answering "try again" for a cabinet that never opens does not hang
// the extraction.
TEST(CabinetSet, EndlessRetriesEnd) {
  TTempDir dir;
  TPackageRecipe recipe;
  recipe.CabSize = 60000;
  recipe.Compression = TCompression::None;
  auto names = BuildPackage(dir, "p.kyp", {{"data\\x", test::SampleData(150000, 1)}}, recipe);
  ASSERT_GE(names.size(), 2u);
  fs::remove(dir / names[1]);
  struct TSink : TUnpackSink {
    int asked = 0;
    // Each request for a cabinet is counted and answered with 1, "try again", though nothing has
    // changed. Any other notification gets 0.
    int32_t Notify(int32_t kind, void*) override { return kind == unNeedCabinet ? (++asked, 1) : 0; }
    void Data(void*, int32_t) override {}
  } sink;
  TCabExtractor x(StdFileLayer());
  ASSERT_TRUE(x.Open(dir / "p.kyp", 0, false));
  EXPECT_FALSE(x.Enumerate(sink));
  // More than one request proves that the answer was followed before the extractor gave up by
  // itself.
  EXPECT_GT(sink.asked, 1);
}

// A cabinet that names itself as the next one of its set ends the extraction as corrupt
// instead of joining itself forever.
TEST(CabinetSet, ALoopingSetIsCorrupt) {
  TTempDir dir;
  TCabOptions o;
  o.Compression = TCompression::None;
  o.MaxCabinetSize = 60000;
  o.FirstName = "pkg2.cab";  // the first cabinet's successor is "pkg" + "2.cab": itself
  o.SetBaseName = "pkg";
  auto cabs = kypack::WriteCabinets({{"data\\x", test::SampleData(100000, 1)}}, o);
  // With at least two cabinets, the first one carries the name of a successor. Only the first is
  // written to disk, so that name leads back to it.
  ASSERT_GE(cabs.size(), 2u);
  test::WriteBytes(dir / "pkg2.cab", cabs[0].Bytes);
  TResult r = Extract(dir / "pkg2.cab", dir / "out", {});
  EXPECT_FALSE(r.Ok);
  // The message is checked as well, because a merely missing cabinet would also make the
  // extraction fail.
  EXPECT_NE(UnpackLastError().find("loops"), std::string::npos) << UnpackLastError();
}

// The next cabinet of a set is a plain file name in the cabinet's folder: a name with a path
// separator, "..", a drive or a colon is refused even when a cabinet is found there.
TEST(CabinetSet, ANextNameThatIsNoPlainFileNameIsRefused) {
  for (const char* base : {"../up", "..\\up", "sub/../up", "c:up", "/up", "\\up"}) {
    TTempDir dir;
    // The package lies one folder down, so a name beginning with "../" still ends inside the
    // temporary folder.
    fs::create_directories(dir.Path() / "pkg");
    TCabOptions o;
    o.Compression = TCompression::None;
    o.MaxCabinetSize = 60000;
    o.FirstName = "first.cab";
    o.SetBaseName = base;
    auto cabs = kypack::WriteCabinets({{"data\\x", test::SampleData(100000, 1)}}, o);
    ASSERT_GE(cabs.size(), 2u) << base;
    test::WriteBytes((dir.Path() / "pkg" / "first.cab").string(), cabs[0].Bytes);
    const std::string next = std::string(base) + "2.cab";
    // Where the name leads from the package's folder (a name with a colon is left out: it
    // would be a stream, or a drive).
    if (next.find(':') == std::string::npos) test::WriteBytes((dir.Path() / "pkg").string() + "/" + next, cabs[1].Bytes);
    TResult r = Extract((dir.Path() / "pkg" / "first.cab").string(), dir / "out", {});
    EXPECT_FALSE(r.Ok) << base;
    // The second cabinet was put where the name leads, and the message must name the rule, so a
    // file that is simply not found does not count as a refusal.
    EXPECT_NE(UnpackLastError().find("not a plain file name"), std::string::npos) << base << ": " << UnpackLastError();
  }
}

// --- hardening ---------------------------------------------------------------------------

TEST(EntryNames, UnsafeNamesAreRefused) {
  // Dots are harmless inside a name, as in a..b.txt or .cfg, but a part made only of dots is
  // refused, and so is ".. " with a trailing space, since Windows drops trailing dots and spaces
  // from names. Empty parts, as in a\\b or a\, are refused too, and a colon in any place, as it
  // can mean a drive or a stream.
  struct {
    const char* name;
    bool safe;
  } cases[] = {
      {"packagedb", true},      {"plugins\\0\\w.dll", true}, {"data\\c\\a..b.txt", true}, {"presetup\\.cfg", true},
      {"..\\evil.txt", false},  {"a\\..\\..\\evil.txt", false}, {"C:\\evil.txt", false},  {"c:evil.txt", false},
      {"\\evil.txt", false},    {"\\\\server\\share\\x", false}, {"/evil.txt", false},   {"a/../../evil", false},
      {"a\\...\\x", false},     {"a\\\\b", false},             {"", false},              {"a\\", false},
      {"data\\x:stream", false}, {".. \\evil", false},
  };
  for (auto& c : cases) EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << '"' << c.name << '"';
}

TEST(EntryNames, APackageWithAnEscapingEntryIsCorrupt) {
  for (const char* bad : {"..\\evil.txt", "sub\\..\\..\\evil.txt", "C:\\evil.txt", "\\evil.txt"}) {
    TTempDir dir;
    BuildPackage(dir, "p.kyp", {{"packagedb", "<package/>"}, {bad, "owned"}}, {});
    // The destination lies two folders deep, so an escaping name would land where the test can
    // look: both ..\evil.txt and sub\..\..\evil.txt would lead from out/deep to out/evil.txt.
    TResult r = Extract(dir / "p.kyp", (dir.Path() / "out" / "deep").string(), {});
    EXPECT_FALSE(r.Ok) << bad;
    EXPECT_EQ(r.Announced, std::vector<std::string>{"packagedb"}) << "refused before it is announced: " << bad;
    EXPECT_FALSE(fs::exists(dir.Path() / "out" / "evil.txt")) << bad;
    EXPECT_FALSE(fs::exists(dir / "evil.txt")) << bad;
  }
}

// A destination that does not fit the extractor's path buffer fails the extraction instead
// of being cut to another file name.
TEST(Unpacker, TooLongADestinationFails) {
  TTempDir dir;
  BuildPackage(dir, "p.kyp", {{"packagedb", "<package/>"}}, {});
  TkyUnpacker u(&InProcessUnpackLibrary(), dir / "p.kyp", false, 0);
  std::string longPath = dir / std::string(300, 'a');
  // The callback replaces the destination through its reference parameter and returns 1 to
  // extract, so the overlong path reaches the extractor as the engine's own choice.
  bool ok = u.Extract([&](auto&, auto, auto, auto, std::string& dest) { dest = longPath; return 1; }, {});
  EXPECT_FALSE(ok);
  // A path cut to fit a buffer of 260 characters would keep 259 and the terminating zero, so a
  // file of that name would betray the cut.
  EXPECT_FALSE(fs::exists(longPath.substr(0, 259)));
}

TEST(Unpacker, WithoutALibraryNothingIsExtracted) {
  TkyUnpacker u(nullptr, "x", false, 0);
  EXPECT_FALSE(u.Loaded());
  EXPECT_FALSE(u.Extract([](auto&, auto, auto, auto, auto&) { return 1; }, {}));
}

// The date is in the high word, with years counted from 1980, and the time in the low word. The
// result counts days from 12/30/1899, with the time as a fraction: noon adds 0.5 to 43968.
TEST(Unpacker, DosDateToDayCount) {
  EXPECT_DOUBLE_EQ(DosDateTimeToDays(uint32_t(0x21) << 16), 29221.0);  // 01/01/1980
  uint32_t dt = uint32_t((40 << 9) | (5 << 5) | 17) << 16 | ((12 << 11) | (0 << 5) | 0);
  EXPECT_DOUBLE_EQ(DosDateTimeToDays(dt), 43968.5);  // 05/17/2020 12:00:00
}

// --- peer check --------------------------------------------------------------------------

#ifndef _WIN32
TEST(Peer, CabextractReadsThePackersCabinets) {
  if (std::system("command -v cabextract >/dev/null 2>&1") != 0) GTEST_SKIP() << "cabextract not installed";
  // The size 100000 must give a set of several cabinets, while for 0 their number is not checked.
  for (uint64_t cabSize : {uint64_t(0), uint64_t(100000)}) {
    TTempDir dir;
    auto entries = SampleEntries();
    TCabOptions o;
    o.Compression = kBest;
    o.MaxCabinetSize = cabSize;
    o.FirstName = "first.cab";
    o.SetBaseName = "next";
    auto cabs = kypack::WriteCabinets(entries, o);
    for (auto& c : cabs) test::WriteBytes(dir / c.Name, c.Bytes);
    if (cabSize) {
      ASSERT_GT(cabs.size(), 1u);
    }
    // Only the first cabinet is named on the command line; cabextract finds the others through the
    // names written in the headers, so those are tested as well.
    std::string cmd = "cabextract -q -d '" + (dir / "out") + "' '" + (dir / "first.cab") + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    for (auto& e : entries) {
      std::string path = dir / ("out/" + Native(e.Name));
      EXPECT_TRUE(test::ReadBytes(path) == e.Data) << e.Name;
    }
  }
}
#endif

}  // namespace
}  // namespace ky
