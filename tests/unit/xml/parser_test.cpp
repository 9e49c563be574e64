/*
 * Checks how TXMLTag::Parse turns text into a tree and how it refuses bad text. Accepted texts are
 * compared through the string Dump makes of the tree, so a change of Dump's format changes the
 * expected strings too. Refused texts are compared by the whole exception message, position
 * included. Single tests cover what the tables leave out, such as NUL characters, source positions
 * and the tree left after an error.
 */
#include <gtest/gtest.h>

#include "tree_dump.h"
#include "xml/tag.h"

namespace ky::test {
namespace {

// The name becomes part of the gtest name, so it must be unique in its table and made of letters
// and digits.
struct TreeCase {
  const char* name;
  std::string text;
  std::string tree;
};

class ParseTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ParseTree, BuildsTree) {
  TXMLTag tag;
  tag.Parse(GetParam().text);
  EXPECT_EQ(Dump(tag), GetParam().tree);
}

// Text nodes frame the child elements even where there is no text, so an a around one b holds "",
// b and "". Text reaches the tree once a tag or comment follows it, which is why the cut-off
// "text" in TruncatedDocumentKeepsPartialTree is lost. A character reference takes six characters
// whatever the sixth is: &#x41!b gives Ab, while &#x4 is too short and stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTree,
    ::testing::Values(
        TreeCase{"SpacesBetweenAttributes", "<a  x='1'   y='2'/>", "a[x=1|y=2]"},
        TreeCase{"NameLowerCasedAttributeCaseKept", "<A X='1'></a>", "a[X=1](\"\")"},
        TreeCase{"SpaceBeforeEndTagClose", "<b></b >", "b(\"\")"},
        TreeCase{"SpacesBeforeEndTagClose", "<b></b \r\n >", "b(\"\")"},
        TreeCase{"EmptyTextNodesAroundChild", "<a><b/></a>", "a(\"\",b,\"\")"},
        TreeCase{"InnerSpacesKept", "<a x='a  b'/>", "a[x=a  b]"},
        TreeCase{"OuterSpacesTrimmed", "<a x=' a '/>", "a[x=a]"},
        TreeCase{"LineBreakInValueIsSpace", "<a x='a\nb'/>", "a[x=a b]"},
        TreeCase{"CharacterReference", "<a x='x&#x26;y'/>", "a[x=x&y]"},
        TreeCase{"NamedEntityKept", "<a x='&amp;'/>", "a[x=&amp;]"},
        TreeCase{"DecodedAmpersandNotDecodedAgain", "<a x='x&#x26;#x41;'/>", "a[x=x&#x41;]"},
        TreeCase{"SixthCharacterIgnored", "<a x='&#x41!b'/>", "a[x=Ab]"},
        TreeCase{"ShortReferenceKept", "<a x='&#x4'/>", "a[x=&#x4]"},
        TreeCase{"OtherQuoteInsideValue", "<a x=\"it's\" y='say \"hi\"'/>", "a[x=it's|y=say \"hi\"]"},
        TreeCase{"AnglesInsideValue", "<a x='<b>'/>", "a[x=<b>]"},
        TreeCase{"DuplicateAttributesKept", "<x a='1' a='2'/>", "x[a=1|a=2]"},
        TreeCase{"AttributeWithoutValueDropped", "<a x/>", "a"},
        TreeCase{"CommentRaw", "<a><!-- note --></a>", "a(\"\",<! note >,\"\")"},
        TreeCase{"CommentKeepsLineBreaks", "<a><!--x\r\n  y--></a>", "a(\"\",<!x\r\n  y>,\"\")"},
        TreeCase{"EmptyComment", "<a><!----></a>", "a(\"\",<!>,\"\")"},
        TreeCase{"TextAfterCommentNotMixedWithIt", "<a>x<!--c-->y</a>", "a(\"x\",<!c>,\"y\")"},
        TreeCase{"CommentBeforeRootDiscarded", "<!--c--><a/>", "a"},
        TreeCase{"ProcessingInstructionSkipped", "<?xml version='1.0'?>\r\n<a/>", "a"},
        TreeCase{"TextBeforeRootDiscarded", "hello <a/>", "a"},
        TreeCase{"TextCollapsedAndTrimmed", "<a>  x \t\r\n  y  </a>", "a(\"x y\")"},
        TreeCase{"TextNotDecoded", "<a>&lt;&#x41;</a>", "a(\"&lt;&#x41;\")"},
        TreeCase{"TextAfterRootIgnored", "<a/>trailing <<< </x> &", "a"},
        TreeCase{"TruncatedDocumentKeepsPartialTree", "<a><b x='1'>text", "a(\"\",b[x=1])"},
        TreeCase{"TruncatedInsideValue", "<a x='12", "a"},
        TreeCase{"EmptyText", "", ""},
        TreeCase{"NestedSelfClosing", "<r><a><b/></a><c/></r>", "r(\"\",a(\"\",b,\"\"),\"\",c,\"\")"}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected value needs its explicit length of 5 (x, =, p, NUL, q), since a plain literal would
// end at the NUL.
TEST(ParseTree, ControlCharacterReferenceInsideValue) {
  TXMLTag tag;
  tag.Parse("<a x='p&#xZZ;q' y='&#x09;t&#x09;'/>");
  ASSERT_EQ(tag.Attributes.size(), 2u);
  EXPECT_EQ(tag.Attributes[0], std::string("x=p\0q", 5));  // an invalid number counts as 0
  EXPECT_EQ(tag.Attributes[1], "y=t");                     // decoded TABs are trimmed
}

// Line and Column count from 1 and mark the opening angle bracket; the root keeps 0. A TAB is one
// position, so c in the third line has column 2.
TEST(ParseTree, PositionsOfElementsBelowRoot) {
  TXMLTag tag;
  tag.Parse("<a>\r\n  <b/>\r\n\t<c>\n<d/></c></a>");
  EXPECT_EQ(tag.Line, 0);
  EXPECT_EQ(tag.Column, 0);
  // Indexes 1 and 3 hold the elements; 0 and 2 are the empty texts before them.
  const TXMLTag* b = tag.Children[1];
  EXPECT_EQ(b->Name(), "b");
  EXPECT_EQ(b->Line, 2);
  EXPECT_EQ(b->Column, 3);
  const TXMLTag* c = tag.Children[3];
  EXPECT_EQ(c->Name(), "c");
  EXPECT_EQ(c->Line, 3);
  EXPECT_EQ(c->Column, 2);
  const TXMLTag* d = c->Children[1];
  EXPECT_EQ(d->Line, 4);
  EXPECT_EQ(d->Column, 1);
  EXPECT_EQ(d->Parent, c);
}

TEST(ParseTree, ParseReplacesPreviousContent) {
  TXMLTag tag;
  tag.Parse("<a x='1'><b/></a>");
  tag.Parse("<c/>");
  EXPECT_EQ(Dump(tag), "c");
}

struct ErrorCase {
  const char* name;
  std::string text;
  std::string message;
};

class ParseError : public ::testing::TestWithParam<ErrorCase> {};

// FAIL makes a wrongly accepted text fail the test, which would otherwise pass without reaching
// the catch block.
TEST_P(ParseError, RaisesWithPosition) {
  TXMLTag tag;
  try {
    tag.Parse(GetParam().text);
    FAIL() << "no error for " << GetParam().text;
  } catch (const TXMLParserError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

// Positions count from 1 and skip CR: the unquoted 1 in LineAndPositionIgnoreCR is at 6, not 7.
// For a mismatched end tag the expected position is that of the closing bracket less the length of
// the name: 12 - 2 = 10 for Cc, and 9 - 2 = 7 for bc with a space after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseError,
    ::testing::Values(
        ErrorCase{"Doctype", "<!DOCTYPE x>", "Syntax error. Line 1, position 2."},
        ErrorCase{"EndTagBeforeStartTag", "</a>", "Syntax error. Line 1, position 2."},
        ErrorCase{"EndTagAfterText", "text\r\n </a>", "Syntax error. Line 2, position 3."},
        ErrorCase{"DoubleHyphenInComment", "<a><!-- a -- b --></a>",
                  "Right angle bracket (\">\") expected. Line 1, position 13."},
        ErrorCase{"SingleHyphen", "<a><!-x--></a>", "Double-hyphen (\"--\") expected. Line 1, position 6."},
        ErrorCase{"EndTagMismatch", "<a></b>", "End tag \"b\" does not match the start tag \"a\". Line 1, position 6."},
        ErrorCase{"EndTagMismatchKeepsCase", "<a><bb></Cc></a>",
                  "End tag \"Cc\" does not match the start tag \"bb\". Line 1, position 10."},
        ErrorCase{"EndTagMismatchWithSpace", "<a></bc >",
                  "End tag \"bc\" does not match the start tag \"a\". Line 1, position 7."},
        ErrorCase{"EmptyEndTag", "<a></>", "End tag \"\" does not match the start tag \"a\". Line 1, position 6."},
        ErrorCase{"GarbageInEndTag", "<a></a x>", "Right angle bracket (\">\") expected. Line 1, position 8."},
        ErrorCase{"SpaceAfterSlash", "<a/ >", "Right angle bracket (\">\") expected. Line 1, position 4."},
        ErrorCase{"SpaceAfterTagOpen", "< a>", "Invalid character in the tag name. Line 1, position 2."},
        ErrorCase{"BadTagNameChar", "<a.b/>", "Invalid character in the tag name. Line 1, position 3."},
        ErrorCase{"MissingAttributeName", "<a =''/>", "Attribute name expected. Line 1, position 4."},
        ErrorCase{"BadAttributeNameChar", "<a x.y='1'/>", "Invalid character in the attribute name. Line 1, position 5."},
        ErrorCase{"MissingEquals", "<a x ></a>",
                  "Equals sign (\"=\") expected between attribute name and value. Line 1, position 6."},
        ErrorCase{"UnquotedValue", "<a x=1/>", "Opening quote character (single or double) expected. Line 1, position 6."},
        ErrorCase{"NoSpaceBetweenAttributes", "<a x='1'y='2'/>", "White space or tag closing expected. Line 1, position 9."},
        ErrorCase{"ProcessingInstructionEnd", "<?xml ?x>", "Right angle bracket (\">\") expected. Line 1, position 8."},
        ErrorCase{"LineAndPositionIgnoreCR", "<a>\n<b\r x=1/></a>",
                  "Opening quote character (single or double) expected. Line 2, position 6."},
        ErrorCase{"TabCountsAsOnePosition", "<a>\r\n\t<b x=1/></a>",
                  "Opening quote character (single or double) expected. Line 2, position 7."}),
    [](const auto& info) { return std::string(info.param.name); });

// An element joins its parent before its attributes are read, so c is there although its x failed.
// Nothing is rolled back, and a caller that catches the error holds a partial tree.
TEST(ParseError, TreeBuiltBeforeErrorStays) {
  TXMLTag tag;
  EXPECT_THROW(tag.Parse("<a><b/><c x=1/></a>"), TXMLParserError);
  EXPECT_EQ(Dump(tag), "a(\"\",b,\"\",c)");
}

TEST(ParseError, IsTheGeneralException) {
  TXMLTag tag;
  EXPECT_THROW(tag.Parse("<!x"), ky::Exception);
}

}  // namespace
}  // namespace ky::test
