// kypack: projects built into setup executables and packages, read back with the extractor.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "kypack/builder.h"
#include "kypack/file_info.h"
#include "kypack/inspect.h"
#include "kypack/progress.h"
#include "kypack/project.h"
#include "package/container.h"
#include "package/password.h"
#include "package/test_files.h"
#include "sys/errors.h"
#include "xml/tag.h"

namespace ky {
namespace {

namespace fs = std::filesystem;
using kypack::TBuildOptions;
using test::TTempDir;

// Tests that alter the project first copy it to a temporary folder; the others build straight from
// this shared tree.
const fs::path kHello = fs::path(KY_SOURCE_ROOT) / "examples" / "hello";

// The runtime is 2 + 20000 = 20002 bytes, a size the round trip test expects in the trailer. The
// fixed seed gives the same bytes on each call, which the tests comparing two builds depend on.
std::string FakeRuntime(const TTempDir& dir) {
  std::string path = dir / "runtime.exe";
  test::WriteBytes(path, "MZ" + test::SampleData(20000, 77));
  return path;
}

// Every file below `a` has an identical twin below `b`.
void ExpectSameTree(const fs::path& a, const fs::path& b) {
  // Counting the compared files makes an empty source tree fail instead of passing with nothing
  // checked. The comparison runs one way: extra files below b go unnoticed.
  size_t n = 0;
  for (auto& e : fs::recursive_directory_iterator(a)) {
    if (!e.is_regular_file()) continue;
    fs::path twin = b / fs::relative(e.path(), a);
    // A fatal assertion leaves only this helper, so the calling test goes on with its other
    // checks.
    ASSERT_TRUE(fs::is_regular_file(twin)) << twin;
    EXPECT_TRUE(test::ReadBytes(e.path().string()) == test::ReadBytes(twin.string())) << twin;
    ++n;
  }
  EXPECT_GT(n, 0u);
}

// An empty password means none, and a cabSize of 0 means the size of the built files is not
// checked.
struct TBuildCase {
  const char* name;
  const char* password;
  bool scramble;
  uint64_t cabSize;
};

class KypackRoundTrip : public ::testing::TestWithParam<TBuildCase> {};

// Builds the example, unpacks both results and compares them with the sources. It then reads the
// two databases and the trailer, whose numbers must agree with the files on disk.
TEST_P(KypackRoundTrip, ExtractGivesBackTheProjectFiles) {
  const TBuildCase& c = GetParam();
  TTempDir dir;
  TBuildOptions o;
  o.ProjectDir = kHello.string();
  o.OutDir = dir / "out";
  o.Runtime = FakeRuntime(dir);
  o.Password = c.password;
  o.Scramble = c.scramble;
  o.CabSize = c.cabSize;
  auto built = kypack::BuildProject(o);
  // The example yields setup.exe and docs.kyp by itself, so more than two files means that further
  // cabinets were split off.
  if (c.cabSize) {
    EXPECT_GT(built.size(), 2u) << "a cabinet set";
  }
  // With a limit of 3000, a file that has Entries may take 3000 + 20034 = 23034 bytes, as it can
  // carry the runtime too, and any other file 3000. Without a limit the left side is 0 and the
  // check holds trivially.
  for (auto& f : built) EXPECT_LE(c.cabSize ? f.Size : 0, c.cabSize + (f.Entries ? 20034 : 0)) << f.Path;

  std::ostringstream log;
  // The core files and the presetup folder travel in setup.exe while the docs files are in
  // docs.kyp, hence two extractions into separate folders.
  kypack::ExtractPackage(dir / "out/setup.exe", dir / "x1", c.password, log);
  kypack::ExtractPackage(dir / "out/docs.kyp", dir / "x2", c.password, log);
  ExpectSameTree(kHello / "files" / "core", dir.Path() / "x1" / "data" / "core");
  ExpectSameTree(kHello / "files" / "docs", dir.Path() / "x2" / "data" / "docs");
  ExpectSameTree(kHello / "packages" / "setup" / "presetup", dir.Path() / "x1" / "presetup");
  EXPECT_TRUE(test::ReadBytes(dir / "x1/languages") == test::ReadBytes((kHello / "languages.xml").string()));

  // The main database: the further package only, the password check, the project's content.
  TXMLTag db;
  // The extracted database is still encrypted in its own right, even in a build without a
  // password, and has to be decrypted before it is parsed.
  db.Parse(DecryptMainDatabase(dir / "x1/maindb"));
  EXPECT_EQ(db.Name(), "kyproject");
  const TXMLTag* packages = kypack::FindChild(db, "packages");
  ASSERT_NE(packages, nullptr);
  auto list = kypack::ChildElements(*packages, "package");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->AttributeValue("filename"), "docs");
  std::string hash;
  for (const TXMLTag* v : kypack::ChildElements(*kypack::FindChild(db, "variables"), "var"))
    if (v->AttributeValue("name") == "PswCheckHash") hash = v->AttributeValue("value");
  EXPECT_EQ(PasswordRequired(hash), *c.password != 0);
  // This must hold in the builds without a password too: there the check accepts the empty string.
  EXPECT_TRUE(CheckPassword(hash, c.password));

  // The package database: file infos of the data entries.
  TXMLTag pdb;
  pdb.Parse(DecryptMainDatabase(dir / "x1/packagedb"));
  auto infos = kypack::ChildElements(*kypack::FindChild(pdb, "fileinfos"), "fileinfo");
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[0]->AttributeValue("name"), "core\\hello.txt");
  EXPECT_EQ(infos[0]->AttributeValue("size"), std::to_string(fs::file_size(kHello / "files/core/hello.txt")));

  // The container: sizes and flags.
  TContainerInfo info = ReadContainer(StdFileLayer(), dir / "out/setup.exe", true);
  ASSERT_EQ(int(info.Status), int(TContainerStatus::Ok));
  EXPECT_EQ(info.Trailer.RuntimeSize, 20002u);
  EXPECT_EQ(HasPackageFlag(info.Trailer.Flags, pfScrambled), c.scramble);
  // DataSize counts the unpacked bytes of the core files, so neither compression nor splitting may
  // change it.
  int64_t data = 0;
  for (auto& e : fs::recursive_directory_iterator(kHello / "files" / "core"))
    if (e.is_regular_file()) data += int64_t(e.file_size());
  EXPECT_EQ(info.Trailer.DataSize, data);
  // PresetupSize is the unpacked size of everything outside data, databases and languages
  // included. It is summed from the extracted tree, because some of these entries have no source
  // file of the same size to measure.
  int64_t prep = 0;
  for (auto& e : fs::recursive_directory_iterator(dir.Path() / "x1"))
    if (e.is_regular_file() && fs::relative(e.path(), dir.Path() / "x1").begin()->string() != "data")
      prep += int64_t(e.file_size());
  EXPECT_EQ(info.Trailer.PresetupSize, prep);
}

// Each option is tried alone before "everything" combines them with a 3000-byte limit. The names
// become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kypack, KypackRoundTrip,
                         ::testing::Values(TBuildCase{"plain", "", false, 0}, TBuildCase{"password", "s3cret", false, 0},
                                           TBuildCase{"scrambled", "", true, 0},
                                           TBuildCase{"everything", "s3cret", true, 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Password, scrambling, splitting and a variable are all switched on, so none of them may bring in
// a random value, the time of the build or the output folder. Only OutDir differs between the two
// builds.
TEST(Kypack, SameInputsGiveIdenticalOutputs) {
  TTempDir dir;
  TBuildOptions o;
  o.ProjectDir = kHello.string();
  o.Runtime = FakeRuntime(dir);
  o.Password = "pw";
  o.Scramble = true;
  o.CabSize = 5000;
  o.Variables = {{"Edition", "Pro"}};
  o.OutDir = dir / "a";
  auto a = kypack::BuildProject(o);
  o.OutDir = dir / "b";
  auto b = kypack::BuildProject(o);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    fs::path name = fs::path(a[i].Path).filename();
    EXPECT_TRUE(test::ReadBytes(dir / ("a/" + name.string())) == test::ReadBytes(dir / ("b/" + name.string()))) << name;
  }
}

// Compression runs on many threads; the cabinets must not depend on how many: a project with
// entries of many blocks (text and binary, encrypted, split over a cabinet set) built on one
// thread and on eight gives the same bytes, and both extract.
TEST(Kypack, ParallelBuildEqualsSingleThreaded) {
  TTempDir dir;
  // The project is copied because files are added to it. The parts grow from 20000 to 20000 +
  // 70000 * 11 = 790000 bytes, so the threads get jobs of very unequal length and may finish out
  // of order.
  fs::copy(kHello, dir.Path() / "project", fs::copy_options::recursive);
  for (int i = 0; i < 12; ++i)
    test::WriteBytes(dir / ("project/files/core/bin/part" + std::to_string(i) + ".dat"),
                     test::SampleData(size_t(20000 + 70000 * i), uint32_t(100 + i), i % 2 == 0));
  // An entry without any bytes to compress must still keep its place and come out again.
  test::WriteBytes(dir / "project/files/core/bin/empty.dat", "");
  for (const char* password : {"", "pw"}) {
    TBuildOptions o;
    o.ProjectDir = (dir.Path() / "project").string();
    o.Runtime = FakeRuntime(dir);
    o.Password = password;
    o.Scramble = true;
    // Only the round with a password is split, so the other one covers a single cabinet per
    // package.
    o.CabSize = *password ? 300000 : 0;
    o.Jobs = 1;
    o.OutDir = dir / "one";
    auto one = kypack::BuildProject(o);
    o.Jobs = 8;
    o.OutDir = dir / "eight";
    auto eight = kypack::BuildProject(o);
    ASSERT_EQ(one.size(), eight.size());
    for (size_t i = 0; i < one.size(); ++i) {
      std::string name = fs::path(one[i].Path).filename().string();
      EXPECT_TRUE(test::ReadBytes(dir / ("one/" + name)) == test::ReadBytes(dir / ("eight/" + name)))
          << name << " (password \"" << password << "\")";
    }
    // Extracting the eight-thread build is enough, as its files have just been compared with those
    // of the other.
    std::ostringstream log;
    kypack::ExtractPackage(dir / "eight/setup.exe", dir / "x", password, log);
    ExpectSameTree(dir.Path() / "project" / "files" / "core", dir.Path() / "x" / "data" / "core");
    // Without this, files left from the first round could hide ones that the second extraction
    // failed to write.
    fs::remove_all(dir.Path() / "x");
  }
}

// A source file its owner may not write is stored read-only (and comes back so); every other
// entry keeps the default attributes, so such a project packs to the same bytes as before.
TEST(Kypack, ReadOnlySourceFilesStayReadOnly) {
  TTempDir dir;
  fs::copy(kHello, dir.Path() / "project", fs::copy_options::recursive);
  TBuildOptions o;
  o.ProjectDir = (dir.Path() / "project").string();
  o.Runtime = FakeRuntime(dir);
  o.OutDir = dir / "writable";
  // This build is the reference for both later ones, so it has to run before any permission
  // changes.
  kypack::BuildProject(o);
  // One data file and one presetup file, so that both kinds of entry are covered.
  const fs::path readOnly = dir.Path() / "project/files/core/hello.txt";
  const fs::path presetupFile = dir.Path() / "project/packages/setup/presetup/readme.txt";
  for (const fs::path& p : {readOnly, presetupFile})
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  o.OutDir = dir / "readonly";
  kypack::BuildProject(o);
  EXPECT_FALSE(test::ReadBytes(dir / "writable/setup.exe") == test::ReadBytes(dir / "readonly/setup.exe"));
  // Neither changed file belongs to the docs package, so its bytes must not move.
  EXPECT_TRUE(test::ReadBytes(dir / "writable/docs.kyp") == test::ReadBytes(dir / "readonly/docs.kyp"));

  std::ostringstream log;
  kypack::ExtractPackage(dir / "readonly/setup.exe", dir / "x", "", log);
  // Looks at the owner's write bit alone, the one that decides whether a source file is stored
  // read-only.
  auto writable = [&](const char* rel) {
    return (fs::status(dir.Path() / "x" / rel).permissions() & fs::perms::owner_write) != fs::perms::none;
  };
  EXPECT_FALSE(writable("data/core/hello.txt"));
  EXPECT_FALSE(writable("presetup/readme.txt"));
  EXPECT_TRUE(writable("data/core/bin/hello.cmd"));
  EXPECT_TRUE(writable("languages"));
  EXPECT_TRUE(writable("maindb"));

  // Made writable again, the project packs to the bytes of the first build.
  for (const fs::path& p : {readOnly, presetupFile}) fs::permissions(p, fs::perms::owner_write, fs::perm_options::add);
  // Only the owner's write bit was given back, so lost group and other bits must not show in the
  // package.
  o.OutDir = dir / "again";
  kypack::BuildProject(o);
  EXPECT_TRUE(test::ReadBytes(dir / "writable/setup.exe") == test::ReadBytes(dir / "again/setup.exe"));
}

// The progress line: counts, totals and a bar that fills with the bytes.
TEST(Kypack, ProgressLine) {
  using kypack::TBuildProgress;
  // A total of 0 stands for not yet known: the line then shows plain counts and neither a bar nor
  // a percentage.
  EXPECT_EQ(TBuildProgress::Line("reading", 12, 0, 3 << 20, 0), "kypack: reading  12 files  3.0 MB");
  // The bar follows the bytes and not the files: 1 of 4 MB fills 6 of 24 cells and gives 25%,
  // although 3 of 10 files are done.
  EXPECT_EQ(TBuildProgress::Line("packing", 3, 10, 1 << 20, 4 << 20),
            "kypack: packing  3/10 files  1.0/4.0 MB  [######..................]  25%");
  // The percentage is padded to three places, so the line keeps its width when 25 becomes 100.
  EXPECT_EQ(TBuildProgress::Line("packing", 10, 10, 4 << 20, 4 << 20),
            "kypack: packing  10/10 files  4.0/4.0 MB  [########################] 100%");
}

TEST(Kypack, TrailingVariablesAndListing) {
  TTempDir dir;
  TBuildOptions o;
  o.ProjectDir = kHello.string();
  o.Runtime = FakeRuntime(dir);
  o.OutDir = dir / "out";
  // The second value holds a quote and markup characters, which must be escaped when written to
  // come back unchanged from the parser.
  o.Variables = {{"Edition", "Pro"}, {"Odd", "a\"b<c&d"}};
  kypack::BuildProject(o);
  TContainerInfo info = ReadContainer(StdFileLayer(), dir / "out/setup.exe", true);
  ASSERT_EQ(int(info.Status), int(TContainerStatus::Ok));
  TXMLTag vars;
  // The variables are stored as XML text that ReadContainer returns in ExtraText, and they keep
  // the order of the options.
  vars.Parse(info.ExtraText);
  EXPECT_EQ(vars.Name(), "variables");
  auto v = kypack::ChildElements(vars, "var");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[1]->AttributeValue("value"), "a\"b<c&d");
  std::ostringstream out;
  kypack::ListPackage(dir / "out/setup.exe", out);
  const std::string text = out.str();
  for (const char* name : {"splash.bmp", "packagedb", "maindb", "languages", "presetup\\readme.txt",
                           "data\\core\\hello.txt", "data\\core\\bin\\hello.cmd", "Edition"})
    EXPECT_NE(text.find(name), std::string::npos) << name;
  // Preparation entries come before the first data entry.
  EXPECT_LT(text.find("presetup\\readme.txt"), text.find("data\\"));
}

// A project with one defect at a time; the message names the file and the problem.
TEST(Kypack, ClearErrors) {
  // spoil receives the root of a fresh project copy and damages it; expect is a part of the
  // message the build must then throw.
  struct {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    const char* expect;
  } cases[] = {
      {"missingFile", [](const fs::path& p) { fs::remove(p / "files/docs/manual.txt"); }, "manual.txt: no such file"},
      {"missingLanguages", [](const fs::path& p) { fs::remove(p / "languages.xml"); }, "languages.xml: no such file"},
      {"badXml", [](const fs::path& p) { test::WriteBytes((p / "project.xml").string(), "<kyproject><a></kyproject>"); },
       "project.xml: "},
      {"ownPasswordHash",
       [](const fs::path& p) {
         // The project is well formed but sets the variable that the build fills in from the
         // password, so it must be refused and not overwritten.
         test::WriteBytes((p / "project.xml").string(),
                          "<kyproject><variables><var name=\"PswCheckHash\" value=\"00\"/></variables></kyproject>");
       },
       "PswCheckHash is computed by kypack"},
      {"unknownPackage",
       [](const fs::path& p) {
         test::WriteBytes((p / "project.xml").string(),
                          "<kyproject><components><component id=\"c\" package=\"nope\"/></components></kyproject>");
       },
       "names package \"nope\""},
  };
  // Each case gets its own folder and copy, so a defect cannot carry over and cause the next
  // case's error.
  for (auto& c : cases) {
    TTempDir dir;
    fs::copy(kHello, dir.Path() / "p", fs::copy_options::recursive);
    c.spoil(dir.Path() / "p");
    TBuildOptions o;
    o.ProjectDir = dir / "p";
    o.Runtime = FakeRuntime(dir);
    o.OutDir = dir / "out";
    try {
      kypack::BuildProject(o);
      // Reached only if the build did not throw. It records a failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << c.name << ": " << e.what();
    }
    // The output folder must not even exist, so a build has to find these defects before it
    // creates anything.
    EXPECT_FALSE(fs::exists(dir.Path() / "out")) << c.name << ": nothing is written on failure";
  }
}

// A runtime that holds a cabinet signature would be misread; scrambling avoids the match.
TEST(Kypack, RuntimeWithACabinetSignature) {
  TTempDir dir;
  // The explicit length 8 keeps the four zero bytes; built from the bare literal, the string would
  // end after "MSCF". The signature begins at offset 2 + 1000 = 1002.
  std::string runtime = "MZ" + std::string(1000, 'x') + std::string("MSCF\0\0\0\0", 8) + std::string(1000, 'y');
  test::WriteBytes(dir / "rt.exe", runtime);
  TBuildOptions o;
  o.ProjectDir = kHello.string();
  o.Runtime = dir / "rt.exe";
  o.OutDir = dir / "out";
  // The same options must fail first and succeed once Scramble is set, which shows that the
  // signature alone caused the error.
  EXPECT_THROW(kypack::BuildProject(o), Exception);
  o.Scramble = true;
  EXPECT_NO_THROW(kypack::BuildProject(o));
  std::ostringstream log;
  // The extractor is not told about the scrambling and has to work it out from the package.
  EXPECT_NO_THROW(kypack::ExtractPackage(dir / "out/setup.exe", dir / "x", "", log));
}

TEST(FileInfo, VersionAndFontName) {
  const fs::path dll = "/usr/lib/i386-linux-gnu/wine/i386-windows/kernel32.dll";
  const fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  // Both files belong to the system and not to the project, so the test is skipped where either is
  // absent.
  if (!fs::exists(dll) || !fs::exists(font)) GTEST_SKIP() << "needs Wine's kernel32.dll and the DejaVu fonts";
  EXPECT_EQ(kypack::FileVersionText(test::ReadBytes(dll.string())), "10.0.18362.1350");
  EXPECT_EQ(kypack::TrueTypeFontName(test::ReadBytes(font.string())), "DejaVu Serif");
  // Input of the wrong kind gives an empty text and no exception: first a bare MZ header followed
  // by zeros, then a DLL handed to the font reader.
  EXPECT_EQ(kypack::FileVersionText("MZ" + std::string(100, '\0')), "");
  EXPECT_EQ(kypack::TrueTypeFontName(test::ReadBytes(dll.string())), "");
}

}  // namespace
}  // namespace ky
