/*
 * Runs SaveToFile and LoadFromFile on real files in the folder that TempDirTest makes for each
 * test. File trouble comes back as false, while malformed XML is thrown as TXMLParserError, so a
 * caller has to handle both. A save that fails must leave the old file as it was.
 */
#include <gtest/gtest.h>

#include "temp_dir.h"
#include "tree_dump.h"
#include "xml/tag.h"

namespace ky::test {
namespace {

using TagFile = TempDirTest;

// The value is held decoded as a&b and encoded again on writing. The line breaks and the TAB added
// by the writer are blank text, which parses back to empty text nodes, so the tree is unchanged.
TEST_F(TagFile, SaveThenLoad) {
  TXMLTag tag;
  tag.Parse("<doc v='a&#x26;b'><item/><!--keep--></doc>");
  ASSERT_TRUE(tag.SaveToFile(Path("doc.xml")));
  EXPECT_EQ(ReadRaw(Path("doc.xml")), "<doc v=\"a&#x26;b\">\r\n\t<item/>\r\n<!--keep-->\r\n</doc>\r\n");
  TXMLTag back;
  ASSERT_TRUE(back.LoadFromFile(Path("doc.xml")));
  EXPECT_EQ(Dump(back), "doc[v=a&b](\"\",item,\"\",<!keep>,\"\")");
}

TEST_F(TagFile, MissingFileGivesFalseAndKeepsTag) {
  TXMLTag tag("kept");
  EXPECT_FALSE(tag.LoadFromFile(Path("missing.xml")));
  EXPECT_EQ(tag.Name(), "kept");
}

// Unlike a missing file, an empty one counts as loaded and replaces the old name x.
TEST_F(TagFile, EmptyFileLoadsAsEmptyTree) {
  WriteRaw(Path("empty.xml"), "");
  TXMLTag tag("x");
  EXPECT_TRUE(tag.LoadFromFile(Path("empty.xml")));
  EXPECT_EQ(tag.Name(), "");
}

TEST_F(TagFile, ParseErrorsPropagate) {
  WriteRaw(Path("bad.xml"), "<a x=1/>");
  TXMLTag tag;
  EXPECT_THROW(tag.LoadFromFile(Path("bad.xml")), TXMLParserError);
}

TEST_F(TagFile, SaveWithoutNameWritesNothing) {
  TXMLTag tag;
  EXPECT_FALSE(tag.SaveToFile(Path("none.xml")));
  EXPECT_FALSE(std::filesystem::exists(Path("none.xml")));
}

TEST_F(TagFile, SaveReplacesReadOnlyFile) {
  // The old text is longer so that a file overwritten without being cut would show a leftover
  // tail.
  WriteRaw(Path("ro.xml"), "old content that is longer than the new one");
  std::filesystem::permissions(Path("ro.xml"), std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  TXMLTag tag("new");
  ASSERT_TRUE(tag.SaveToFile(Path("ro.xml")));
  EXPECT_EQ(ReadRaw(Path("ro.xml")), "<new/>\r\n");
}

TEST_F(TagFile, SaveIntoMissingFolderFails) {
  TXMLTag tag("a");
  EXPECT_FALSE(tag.SaveToFile(Path("no/such/folder/a.xml")));
}

}  // namespace
}  // namespace ky::test

namespace ky::test {
namespace {

// The blocking folder must have the very name SaveToFile uses for its new text, or the first save
// would succeed.
TEST_F(TagFile, FailedSaveKeepsTheOldFile) {
  WriteRaw(Path("keep.xml"), "<old/>");
  // The new text cannot be written beside the file: a folder takes its place.
  std::filesystem::create_directory(Path("keep.xml.~new"));
  TXMLTag tag("new");
  EXPECT_FALSE(tag.SaveToFile(Path("keep.xml")));
  EXPECT_EQ(ReadRaw(Path("keep.xml")), "<old/>");
  std::filesystem::remove(Path("keep.xml.~new"));
  ASSERT_TRUE(tag.SaveToFile(Path("keep.xml")));
  EXPECT_EQ(ReadRaw(Path("keep.xml")), "<new/>\r\n");
  EXPECT_FALSE(std::filesystem::exists(Path("keep.xml.~new")));
}

}  // namespace
}  // namespace ky::test
