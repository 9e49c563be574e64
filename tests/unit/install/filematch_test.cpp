// The rules of the file step that need no file system: entry names, matching entries to
// items with the forward scan, destinations of wildcard items, and the version rule.
#include <gtest/gtest.h>

#include "install/filematch.h"
#include "model/model_fixture.h"
#include "sys/datetime.h"
#include "xml/tag.h"

namespace ky {
namespace {

// Checks the matching of entries, destinations, masks and versions on plain values and one small
// project. The fixture merges kProject into the model and keeps its component core, whose files
// the tests address by position, from one at 0 to star at 7. Their order decides the results,
// because MatchEntryItem scans forward from a given position; a file added in between shifts both
// the start positions and the expected items. The version tests use no model at all.
constexpr char kProject[] = R"(<kyproject>
  <components>
    <component id="core">
      <files>
        <file id="one" src="readme" dst="%InstallPath%\readme"/>
        <file id="gone" src="old.txt" dst="old.txt" action="remove"/>
        <file id="ext" src="one.txt" dst="one.txt" flags="external"/>
        <file id="off" src="one.txt" dst="off.txt" condition="0"/>
        <file id="on" src="One.TXT" dst="%InstallPath%\one.txt"/>
        <file id="bin" src="bin\*.dll" dst="%InstallPath%\bin\*.*"/>
        <file id="all" src="*.*" dst="%InstallPath%\all\*.*"/>
        <file id="star" src="*" dst="%InstallPath%\star\*" flags="external"/>
      </files>
    </component>
  </components>
</kyproject>)";

class FileMatchTest : public test::ModelFixture {
protected:
  FileMatchTest() {
    TXMLTag project;
    project.Parse(kProject);
    db->MergeFrom(project);
    // Looked up only after the merge, since the component comes from the project text.
    core = db->Components->FindComponent("core");
  }
  std::string Matched(const std::string& rest, int start = 0, bool external = false) {
    const int i = MatchEntryItem(*core, rest, start, external);
    // A negative index means that no item matched and shows as "-"; otherwise the position becomes
    // the item's ID.
    return i < 0 ? "-" : core->Files->ItemAs<TkyFile>(i)->ID;
  }
  TkyComponent* core = nullptr;
};

TEST_F(FileMatchTest, EntriesFindTheirItemsInOrder) {
  // The item all would take this name too, but one stands before it and the first match wins.
  EXPECT_EQ(Matched("readme"), "one");                 // both sides get a final "."
  // The comparison ignores case: the item's source is One.TXT.
  EXPECT_EQ(Matched("one.txt"), "on");                 // remove, external and false items passed over
  EXPECT_EQ(Matched("one.txt", 0, true), "ext");       // external mode sees only external items
  EXPECT_EQ(Matched("bin\\x.dll"), "bin");
  EXPECT_EQ(Matched("bin\\sub\\y.dll"), "bin");        // subfolders of the wildcard's folder
  EXPECT_EQ(Matched("bin\\x.exe"), "all");             // the wildcard's name must match
  EXPECT_EQ(Matched("docs\\a.txt"), "all");
  // Position 6 is just behind bin, so the general wildcard all gets the entry.
  EXPECT_EQ(Matched("bin\\x.dll", 6), "all");          // from the search start on only
  // Only star is left from position 7, and it is external.
  EXPECT_EQ(Matched("readme", 7), "-");                // before the search start: no item
  EXPECT_EQ(Matched("old.txt"), "all");                // a removal item never matches an entry
  EXPECT_EQ(Matched("docs\\a.txt", 0, true), "star");   // "*" takes names with an extension too
  EXPECT_EQ(Matched("noext", 0, true), "star");
}

TEST_F(FileMatchTest, DataEntryNamesSplitIntoComponentAndRest) {
  std::string c, rest;
  // The leading data folder is matched ignoring case. The ID ends at the next backslash, and the
  // rest keeps its own subfolders.
  ASSERT_TRUE(SplitDataEntry("DATA\\core\\bin\\x.dll", c, rest));
  EXPECT_EQ(c, "core");
  EXPECT_EQ(rest, "bin\\x.dll");
  EXPECT_FALSE(SplitDataEntry("data\\core", c, rest));  // no backslash after the ID
  EXPECT_FALSE(SplitDataEntry("data\\\\x", c, rest));   // empty ID
  EXPECT_FALSE(SplitDataEntry("presetup\\core\\x", c, rest));
}

TEST_F(FileMatchTest, EntryPathsThatWouldLeaveTheirFolderAreRefused) {
  // A piece made only of dots and spaces is refused, as are an empty piece and a colon anywhere.
  // Dots inside a name, as in a..b.txt, are fine.
  struct Case {
    const char* path;
    bool safe;
  } cases[] = {
      {"a.txt", true},         {"sub\\a.txt", true},  {"..\\a.txt", false}, {"sub\\..\\..\\a", false},
      {"C:\\x.txt", false},    {"\\x.txt", false},    {"a:stream", false},  {"sub\\...\\a", false},
      {"sub\\. \\a", false},   {"", false},           {"sub\\\\a", false},  {"a..b.txt", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeRelativePath(c.path), c.safe) << c.path;
}

TEST_F(FileMatchTest, WildcardItemsKeepTheSubfoldersBelowTheirDestination) {
  // Positions in kProject: 5 is the wildcard item bin, 0 the plain item one.
  auto* bin = core->Files->ItemAs<TkyFile>(5);
  auto* one = core->Files->ItemAs<TkyFile>(0);
  EXPECT_EQ(EntryDestination(*bin, "bin\\sub\\y.dll", "bin\\"), "%InstallPath%\\bin\\sub\\y.dll");
  // Without a wildcard the destination is used as it stands.
  EXPECT_EQ(EntryDestination(*one, "readme", ""), "%InstallPath%\\readme");
  // external files: the part of the source path after the source folder
  EXPECT_EQ(EntryDestination(*bin, "Z:\\src\\bin\\deep\\z.dll", "Z:\\src\\bin\\"), "%InstallPath%\\bin\\deep\\z.dll");
  // The mask *.* also takes a name without an extension.
  EXPECT_TRUE(MatchesMask("ReadMe", "*.*"));
  EXPECT_TRUE(MatchesMask("a.TXT", "*.txt"));
  // The mask must cover the whole name, so the extra 2 is not ignored.
  EXPECT_FALSE(MatchesMask("a.txt2", "*.txt"));
  EXPECT_TRUE(MatchesMask("file7.dat", "file?.*"));
}

TEST(VersionRule, TableOfExistingFiles) {
  const double day = EncodeDateTime(2020, 5, 17, 10, 20, 30, 0);
  // Dates are counted in days, so this is one hour later.
  const double later = day + 1.0 / 24;
  struct Case {
    const char* what;
    const char* newVersion;
    TExistingFacts existing;
    TExistingFile verdict;
  } cases[] = {
      {"missing", "1.0.0.0", {false, false, {}, 0}, TExistingFile::Absent},
      {"newer by version", "1.0.0.0", {true, true, PackVersion(1, 0, 0, 1), day}, TExistingFile::Newer},
      {"newer by the high half", "1.9.9.9", {true, true, PackVersion(2, 0, 0, 0), day}, TExistingFile::Newer},
      {"older by version, later date", "2.0.0.0", {true, true, PackVersion(1, 0, 0, 0), later},
       TExistingFile::Older},
      {"same version", "1.2.3.4", {true, true, PackVersion(1, 2, 3, 4), later}, TExistingFile::Same},
      {"newer by date without versions", "", {true, false, {}, later}, TExistingFile::Newer},
      {"new file without version, existing with", "", {true, true, PackVersion(9, 0, 0, 0), day},
       TExistingFile::Same},
      {"existing without version", "3.0.0.0", {true, false, {}, later}, TExistingFile::Newer},
      {"same date without versions", "", {true, false, {}, day}, TExistingFile::Same},
      {"older date without versions", "", {true, false, {}, day - 1}, TExistingFile::Older},
      {"signed halves", "1.0.0.0", {true, true, PackVersion(0x8000, 0, 0, 0), day}, TExistingFile::Older},
  };
  // The new file has the date day in each row; only its version and the existing file vary.
  for (const Case& c : cases) EXPECT_EQ(CompareExisting(c.newVersion, day, c.existing), c.verdict) << c.what;
}

TEST(VersionRule, DosDateTimesOfDayCounts) {
  const double day = EncodeDateTime(2020, 5, 17, 10, 20, 30, 0);
  // DOS times count in steps of two seconds, so the round trip is exact only because 30 is even.
  EXPECT_EQ(DosDateTimeToDays(DaysToDosDateTime(day)), day);
  // DOS dates begin with 1980; the day before cannot be expressed and gives 0.
  EXPECT_EQ(DaysToDosDateTime(EncodeDateTime(1979, 12, 31, 0, 0, 0, 0)), 0u);
}

}  // namespace
}  // namespace ky
