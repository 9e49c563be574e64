/*
 * Checks what TXMLTag writes, and its Assign and Clear. Many trees are built with Parse, so a
 * parser fault also shows up here, and a round trip test ties both sides together. Expected texts
 * are exact: CRLF line ends and one TAB per level before element tags, while texts and comments
 * start at the margin.
 */
#include <gtest/gtest.h>

#include "tree_dump.h"
#include "xml/tag.h"

namespace ky::test {
namespace {

struct AttrCase {
  const char* name;
  std::vector<std::string> attributes;
  std::string text;
};

class AttributesText : public ::testing::TestWithParam<AttrCase> {};

TEST_P(AttributesText, EncodesAndQuotes) {
  TXMLTag tag("a");
  tag.Attributes = GetParam().attributes;
  EXPECT_EQ(tag.AttributesText(), GetParam().text);
}

// A value with both kinds of quote goes into single quotes with its apostrophe encoded, so a"b'c
// becomes 'a"b&#x27;c'. Codes 7F to BF are encoded, C0 and above stay raw.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttributesText,
    ::testing::Values(
        AttrCase{"Plain", {"x=1", "y=two words"}, "x=\"1\" y=\"two words\""},
        AttrCase{"ApostropheKeptInDoubleQuotes", {"v=it's"}, "v=\"it's\""},
        AttrCase{"BothQuotes", {"v=a\"b'c"}, "v='a\"b&#x27;c'"},
        AttrCase{"Tab", {"v=a\tb"}, "v=\"a&#x09;b\""},
        AttrCase{"AmpersandEncodedAnglesNot", {"v=<&>"}, "v=\"<&#x26;>\""},
        AttrCase{"HighCodes", {"v=\x7F\x80\xBF\xC0\xFF"}, "v=\"&#x7F;&#x80;&#xBF;\xC0\xFF\""},
        AttrCase{"SplitAtFirstEquals", {"v=a=b"}, "v=\"a=b\""},
        AttrCase{"EmptyValue", {"v="}, "v=\"\""},
        AttrCase{"None", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct WriteCase {
  const char* name;
  std::string text;
  std::string xml;
};

class WriteBack : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteBack, ParsedTextWritesAs) {
  TXMLTag tag;
  tag.Parse(GetParam().text);
  EXPECT_EQ(tag.AsString(), GetParam().xml);
}

// An element with children gets a start and an end tag even if none of them writes anything, as in
// BlankCommentDropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteBack,
    ::testing::Values(
        WriteCase{"EmptyChild", "<a><b/></a>", "<a>\r\n\t<b/>\r\n</a>\r\n"},
        WriteCase{"Attributes", "<a y='2' x='1'/>", "<a y=\"2\" x=\"1\"/>\r\n"},
        WriteCase{"TextAndComment", "<a>\n  hello  world\n<!-- c --><b k='v'>x</b></a>",
                  "<a>\r\nhello world\r\n<!-- c -->\r\n\t<b k=\"v\">\r\nx\r\n\t</b>\r\n</a>\r\n"},
        WriteCase{"BlankCommentDropped", "<a><!-- --></a>", "<a>\r\n</a>\r\n"},
        WriteCase{"Deep", "<a><b><c/></b></a>", "<a>\r\n\t<b>\r\n\t\t<c/>\r\n\t</b>\r\n</a>\r\n"},
        WriteCase{"ValueRoundTrip", "<a v='x&#x26;y&#x0D;&#x0A;z'/>", "<a v=\"x&#x26;y&#x0D;&#x0A;z\"/>\r\n"},
        WriteCase{"NoElement", "just text", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteBack, DepthIndentsAndEmptyNamesWriteNothing) {
  TXMLTag tag("a");
  tag.AddElement("b")->AddElement("");  // an unnamed element and its subtree write nothing
  // Index 0 is right here because elements added by hand get no empty texts around them.
  tag.Children[0]->Children[0]->AddElement("lost");
  EXPECT_EQ(tag.GetXML(2), "\t\t<a>\r\n\t\t\t<b>\r\n\t\t\t</b>\r\n\t\t</a>\r\n");
}

// Text goes out as it stands, so it must already be escaped. This matches Parse, which leaves
// references in text undecoded.
TEST(WriteBack, TextNodesAreNotEscapedOrIndented) {
  TXMLTag tag("a");
  auto text = std::make_unique<TXMLTag>();
  text->Kind = TXMLTagKind::Text;
  text->Text = " a<b>&c ";
  tag.Children.Add(std::move(text));
  EXPECT_EQ(tag.AsString(), "<a>\r\n a<b>&c \r\n</a>\r\n");
}

// Trees are compared instead of texts, because the first parse already trims the value of z and
// the writer adds its own line breaks.
TEST(WriteBack, WrittenTreeParsesToTheSameTree) {
  TXMLTag tag;
  tag.Parse("<root a='1' b='q\"uo&#x27;te' c='&#x01;x&#x7F;y'><x>t</x><!--k--><y z=' s p '/></root>");
  TXMLTag again;
  again.Parse(tag.AsString());
  EXPECT_EQ(Dump(again), Dump(tag));
}

TEST(TagAssign, DeepCopiesTagsAndKeepsParents) {
  TXMLTag src;
  src.Parse("<a k='v'><b><c/></b><!--n--></a>");
  TXMLTag copy("old");
  copy.Attributes.push_back("gone=1");
  copy.Assign(src);
  EXPECT_EQ(Dump(copy), Dump(src));
  const TXMLTag* b = copy.Children[1];
  EXPECT_EQ(b->Parent, &copy);
  EXPECT_EQ(b->Children[1]->Parent, b);
  EXPECT_NE(b, src.Children[1]);
}

// The source belongs to the target, so its content has to be taken before the old children are
// destroyed.
TEST(TagAssign, FromOwnSubtree) {
  TXMLTag tag;
  tag.Parse("<a><b x='1'><c/></b></a>");
  tag.Assign(*tag.Children[1]);
  EXPECT_EQ(Dump(tag), "b[x=1](\"\",c,\"\")");
}

TEST(TagAssign, DeepTreeIsCopiedAndFreed) {
  // Nesting far beyond what recursion on a thread stack would survive.
  const int depth = 200000;
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  TXMLTag tag;
  tag.Parse(text);
  TXMLTag copy;
  copy.Assign(tag);
  int levels = 1;
  // Each level but the innermost holds an empty text and the next a, since the input has no end
  // tags. Starting from 1 for the root, 199999 steps give 200000.
  for (const TXMLTag* t = &copy; t->Children.Count() == 2; t = t->Children[1]) ++levels;
  EXPECT_EQ(levels, depth);
}

TEST(TagClear, ResetsNodeButNotPosition) {
  TXMLTag tag;
  tag.Parse("<a x='1'>t</a>");
  tag.Kind = TXMLTagKind::Comment;
  tag.Text = "t";
  // Set by hand, as Parse leaves the root's Line at 0, which would not show whether Clear touches
  // it.
  tag.Line = 4;
  tag.Clear();
  EXPECT_EQ(tag.Kind, TXMLTagKind::Element);
  EXPECT_EQ(tag.Name(), "");
  EXPECT_EQ(tag.Text, "");
  EXPECT_TRUE(tag.Attributes.empty());
  EXPECT_EQ(tag.Children.Count(), 0);
  EXPECT_EQ(tag.Line, 4);
}

}  // namespace
}  // namespace ky::test
