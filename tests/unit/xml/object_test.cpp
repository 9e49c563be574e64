/*
 * Checks how XML objects turn into text and back, covering attribute conversion, child elements,
 * comments, merging, assignment, property tables and files. Most tests load a literal or set
 * members directly, then compare the exact text that Xml returns, so property order, tabs and CRLF
 * line ends all count. The property tables drive both directions: a listed member becomes an
 * attribute or a child element, and a derived class extends the table of its base. Loading resets
 * the object first, while merging keeps what the tag does not mention.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "temp_dir.h"
#include "test_classes.h"
#include "tree_dump.h"

namespace ky::test {
namespace {

std::string Xml(const TXMLObject& obj, const std::string& root) { return obj.SaveToString(root); }

TEST(ObjectWrite, FreshObjectHasNoAttributes) {
  EXPECT_EQ(Xml(*TEntry::Create(), "entry"), "<entry/>\r\n");
}

TEST(ObjectWrite, EveryKindInPropertyOrder) {
  auto e = TEntry::Create();
  e->ID = "e1";
  e->Name = "N";
  e->Condition = "c";
  e->Size = 5;
  e->Enabled = true;
  // Log starts true, unlike Enabled, so false is the value that has to be written: a missing
  // attribute would read back as true.
  e->Log = false;
  e->Color = clBlue;
  e->Options = {opFirst, opThird};
  e->Ratio = 1.5;
  e->Total = 5000000000LL;
  e->Mode = modeSafe;
  e->SetLabel("x");
  // "kind" is the XML name of Mode: it sorts by the property name.
  EXPECT_EQ(Xml(*e, "entry"),
            "<entry color=\"blue\" condition=\"c\" enabled=\"1\" id=\"e1\" label=\"[x]\" log=\"0\" kind=\"safe\" "
            "name=\"N\" options=\"first,third\" ratio=\"1.5\" size=\"5\" total=\"5000000000\"/>\r\n");

  auto back = TEntry::Create();
  back->LoadFromString(Xml(*e, "entry"), "entry");
  EXPECT_EQ(back->ID, "e1");
  EXPECT_EQ(back->Size, 5);
  EXPECT_TRUE(back->Enabled);
  EXPECT_FALSE(back->Log);
  EXPECT_EQ(back->Color, clBlue);
  EXPECT_TRUE(back->Options.Has(opFirst) && !back->Options.Has(opSecond) && back->Options.Has(opThird));
  EXPECT_EQ(back->Ratio, 1.5);
  EXPECT_EQ(back->Total, 5000000000LL);
  EXPECT_EQ(back->Mode, modeSafe);
  // Each trip adds one pair of brackets: "x" is written as "[x]", and loading that gives "[[x]]".
  // A property whose accessors change the text does not survive a round trip unchanged.
  EXPECT_EQ(back->GetLabel(), "[[x]]");  // read through the setter
}

TEST(ObjectWrite, StartingTrueBooleanWrittenOnlyWhenFalse) {
  auto e = TEntry::Create();
  e->Log = true;
  EXPECT_EQ(Xml(*e, "e"), "<e/>\r\n");
  e->Log = false;
  EXPECT_EQ(Xml(*e, "e"), "<e log=\"0\"/>\r\n");
}

// One attribute and the text its property should give afterwards. The attribute may use the XML
// name while prop needs the property name, as with kind and Mode.
struct ReadCase {
  const char* name;
  std::string attribute;  // one attribute of <entry>
  std::string prop;
  std::string expected;   // GetPropAsString after reading
};

class AttributeRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AttributeRead, Converts) {
  auto e = TEntry::Create();
  e->LoadFromString("<entry " + GetParam().attribute + "/>", "entry");
  // With the property's own prefix passed in, clBlue comes back as "Blue", in the declared case
  // even if the attribute said BLUE.
  EXPECT_EQ(e->GetPropAsString(GetParam().prop, e->EnumPrefix(GetParam().prop)), GetParam().expected);
}

// Unreadable input falls back instead of raising: '12abc' gives 0 and not 12, 99999999999 does not
// fit 32 bits and gives 0 and not the maximum, and an unknown enum name gives the first value.
// Sets are split at commas and trimmed, with empty and unknown pieces dropped; ' third ,
// ,bogus,FIRST' becomes "First,Third", in declaration order and not input order.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttributeRead,
    ::testing::Values(
        ReadCase{"BooleanOne", "enabled='1'", "Enabled", "1"},
        ReadCase{"BooleanTrueWordIsFalse", "enabled='True'", "Enabled", "0"},
        ReadCase{"BooleanZeroForStartingTrue", "log='0'", "Log", "0"},
        ReadCase{"AbsentStartingTrueReadsTrue", "size='1'", "Log", "1"},
        ReadCase{"IntegerNegative", "size='-7'", "Size", "-7"},
        ReadCase{"IntegerGarbage", "size='12abc'", "Size", "0"},
        ReadCase{"IntegerOverflow", "size='99999999999'", "Size", "0"},
        ReadCase{"EnumIgnoresCase", "color='BLUE'", "Color", "Blue"},
        ReadCase{"EnumUnknownIsFirst", "color='purple'", "Color", "Red"},
        ReadCase{"EnumUnderXmlName", "kind='fast'", "Mode", "Fast"},
        ReadCase{"SetPiecesTrimmedUnknownDropped", "options=' third , ,bogus,FIRST'", "Options", "First,Third"},
        ReadCase{"FloatWithPoint", "ratio='2.25'", "Ratio", "2.25"},
        ReadCase{"FloatWithExponent", "ratio='-1.5E3'", "Ratio", "-1500"},
        ReadCase{"FloatWithCommaIsInvalid", "ratio='2,5'", "Ratio", "0"},
        ReadCase{"CompFromFloatText", "total='1.5e3'", "Total", "1500"},
        ReadCase{"CompGarbage", "total='lots'", "Total", "0"},
        ReadCase{"AttributeNameIgnoresCase", "ID='Upper'", "ID", "Upper"},
        ReadCase{"SecondDuplicateWins", "size='1' size='2'", "Size", "2"},
        ReadCase{"UnknownAttributeIgnored", "nothing='1'", "Size", "0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ObjectWrite, ObjectPropertiesAsChildElementsInOrder) {
  auto box = TBox::Create();
  EXPECT_NE(box->Entries, nullptr);  // list-typed properties exist from the start
  EXPECT_NE(box->Params, nullptr);
  EXPECT_EQ(box->Inner, nullptr);
  EXPECT_EQ(Xml(*box, "box"), "<box/>\r\n");  // empty lists are not written

  // Create takes the owner as its argument. Null means absent for a plain object property, so an
  // object without any content still has to be written to keep that difference.
  box->Inner = TEntry::Create(box.get());
  EXPECT_EQ(Xml(*box, "box"), "<box>\r\n\t<inner/>\r\n</box>\r\n");  // an empty object is

  // The input has params, inner, custom, entries; the output has custom, entries, inner, params,
  // sorted by property name. Custom takes a free-form subtree and keeps its nested elements and
  // comment.
  box->LoadFromString(
      "<box title='T'><params><param name='n' value='v'/></params><inner/>"
      "<custom x='1'><any deep='y'><!--raw--></any></custom><entries><entry id='a'/></entries></box>",
      "box");
  EXPECT_EQ(Xml(*box, "box"),
            "<box title=\"T\">\r\n"
            "\t<custom x=\"1\">\r\n\t\t<any deep=\"y\">\r\n<!--raw-->\r\n\t\t</any>\r\n\t</custom>\r\n"
            "\t<entries>\r\n\t\t<entry id=\"a\"/>\r\n\t</entries>\r\n"
            "\t<inner/>\r\n"
            "\t<params>\r\n\t\t<param name=\"n\" value=\"v\"/>\r\n\t</params>\r\n"
            "</box>\r\n");
  // Objects created while loading get their owners too, forming a chain from entry to list to box.
  EXPECT_EQ(box->Entries->Owner, box.get());
  EXPECT_EQ(box->Entries->Entry(0)->Owner, box->Entries.get());
  EXPECT_EQ(box->Inner->Owner, box.get());
}

TEST(ObjectRead, CommentsSurviveReadAndWrite) {
  const std::string text =
      "<box>\r\n<!--before all-->\r\n\t<entries>\r\n<!--first-->\r\n"
      "\t\t<entry id=\"0\"/>\r\n\t\t<entry id=\"1\"/>\r\n\t\t<entry id=\"2\"/>\r\n<!--after 2-->\r\n"
      "\t\t<entry id=\"3\"/>\r\n\t</entries>\r\n<!--after entries-->\r\n</box>\r\n";
  auto box = TBox::Create();
  box->LoadFromString(text, "box");
  EXPECT_EQ(Xml(*box, "box"), text);

  // Comments in a list are tied to the index of the item before them. "after 2" follows index 2,
  // so once item 0 is gone its key has to drop to 1, or it would end up behind the entry with id
  // 3.
  box->Entries->Delete(0);
  EXPECT_EQ(Xml(*box, "box"),
            "<box>\r\n<!--before all-->\r\n\t<entries>\r\n<!--first-->\r\n"
            "\t\t<entry id=\"1\"/>\r\n\t\t<entry id=\"2\"/>\r\n<!--after 2-->\r\n"
            "\t\t<entry id=\"3\"/>\r\n\t</entries>\r\n<!--after entries-->\r\n</box>\r\n");

  auto fresh = TEntry::Create();
  fresh->ID = "new";
  // The list takes over the new entry. "first" has no item before it and so stays at the top,
  // above the insertion, while the key of "after 2" moves up again with its item.
  box->Entries->Insert(0, std::move(fresh));
  EXPECT_EQ(Xml(*box->Entries, "entries"),
            "<entries>\r\n<!--first-->\r\n\t<entry id=\"new\"/>\r\n\t<entry id=\"1\"/>\r\n"
            "\t<entry id=\"2\"/>\r\n<!--after 2-->\r\n\t<entry id=\"3\"/>\r\n</entries>\r\n");
}

TEST(ObjectRead, RefusedItemsCountForCommentKeys) {
  auto list = TEntries::Create();
  list->LoadFromString("<entries><entry id='a'/><entry skip='1'/><!--c--><entry id='b'/></entries>", "");
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Entry(1)->ID, "b");
  // The part before "=" tells what the comment follows. Elements are counted as read: a is 0 and
  // the refused entry is 1, hence "#1", even though b ends up at index 1 of the list.
  EXPECT_EQ(list->Comments, std::vector<std::string>{"#1=c"});
}

TEST(ObjectRead, EmptyListWithCommentsIsWritten) {
  auto box = TBox::Create();
  box->LoadFromString("<box><entries><!--none yet--></entries></box>", "box");
  // An empty list is normally left out, but here that would lose the comment, so comments count as
  // content.
  EXPECT_EQ(Xml(*box, "box"), "<box>\r\n\t<entries>\r\n<!--none yet-->\r\n\t</entries>\r\n</box>\r\n");
}

TEST(ObjectRead, ReadingAgainDoesNotRepeatComments) {
  auto box = TBox::Create();
  box->LoadFromString("<box><!--c--><inner/></box>", "box");
  box->LoadFromString("<box><!--c--><inner/></box>", "box");
  // The key is empty because no element comes before the comment. Reset keeps comments, so the
  // reading code has to prevent a second "=c" by other means.
  EXPECT_EQ(box->Comments, std::vector<std::string>{"=c"});
}

TEST(ObjectRead, TransientItemsAreNotWritten) {
  auto list = TEntries::Create();
  list->AddNew<TEntry>()->ID = "a";
  auto* hidden = list->AddNew<TEntry>();
  hidden->ID = "b";
  // A transient item stays in the list and is skipped when writing.
  hidden->Transient = true;
  EXPECT_EQ(Xml(*list, "entries"), "<entries>\r\n\t<entry id=\"a\"/>\r\n</entries>\r\n");
}

TEST(ObjectRead, AssignFromTagResetsFirst) {
  auto box = TBox::Create();
  box->LoadFromString("<box title='x'><entries><entry/><entry/></entries><inner size='4'/></box>", "box");
  // The second text mentions neither title nor entries nor the inner size, so all of them must
  // return to their empty values; inner is not patched over its old state of size 4.
  box->LoadFromString("<box><inner name='n'/></box>", "box");
  EXPECT_EQ(box->Title, "");
  EXPECT_EQ(box->Entries->Count(), 0);
  EXPECT_EQ(box->Inner->Size, 0);
  EXPECT_EQ(box->Inner->Name, "n");
}

TEST(ObjectRead, PositionTakenFromTag) {
  TXMLTag tag;
  tag.Parse("<box>\n  <inner/></box>");
  auto box = TBox::Create();
  box->Assign(tag);
  EXPECT_EQ(box->Inner->Line, 2);
  EXPECT_EQ(box->Inner->Column, 3);
}

TEST(ObjectMerge, AppendsItemsAndKeepsAbsentProperties) {
  auto box = TBox::Create();
  box->LoadFromString(
      "<box title='old'><entries><entry id='1'/><entry id='2'/><entry id='3'/></entries>"
      "<inner name='keep' size='3'/></box>",
      "box");
  TXMLTag tag;
  tag.Parse("<box title='new'><entries><entry id='4' size='1'/><entry id='5'/></entries><inner size='9'/></box>");
  // Unlike loading, merging does not reset. List items are appended, so 3 old and 2 new entries
  // give 5, with the new ones at indexes 3 and 4. Inner is merged in place: size changes from 3 to
  // 9, and the name stays because the tag leaves it out.
  box->MergeFrom(tag);
  EXPECT_FALSE(box->Merging);
  EXPECT_EQ(box->Title, "new");
  ASSERT_EQ(box->Entries->Count(), 5);
  EXPECT_EQ(box->Entries->Entry(3)->ID, "4");
  EXPECT_EQ(box->Entries->Entry(3)->Size, 1);
  EXPECT_EQ(box->Entries->Entry(4)->ID, "5");
  EXPECT_EQ(box->Inner->Name, "keep");
  EXPECT_EQ(box->Inner->Size, 9);
  // The flag is checked on nested objects as well as on the box, since they take part in the merge
  // and must not be left in that state.
  EXPECT_FALSE(box->Inner->Merging);
  EXPECT_FALSE(box->Entries->Merging);
}

// A persistent class that neither objects nor tags can convert; its ClassName is what shows up in
// the error texts.
class Unrelated : public TPersistent {
public:
  std::string ClassName() const override { return "TUnrelated"; }
};

TEST(ObjectAssign, CopiesThroughXmlForm) {
  auto a = TBox::Create();
  a->LoadFromString("<box title='t'><entries><entry id='x' size='2'/></entries></box>", "box");
  auto b = TBox::Create();
  b->Assign(*a);
  EXPECT_EQ(Xml(*b, "box"), Xml(*a, "box"));
  // Equal text but different pointers: the copy has built entries of its own and shares none with
  // the source.
  EXPECT_NE(b->Entries->Entry(0), a->Entries->Entry(0));

  TXMLTag tag("written");
  // The tag keeps the name it was created with, so the result has "written" as its root, filled
  // with the content of the box.
  tag.Assign(*a);  // the object writes itself into the tag
  EXPECT_EQ(tag.AsString(), Xml(*a, "written"));
}

TEST(ObjectAssign, UnsupportedPairsRaise) {
  auto e = TEntry::Create();
  Unrelated other;
  TXMLTag tag;
  // Returns the error text so that each pair fits on one line. "no error" makes a missing
  // exception show up as a mismatch; exceptions of other types pass through and fail the test.
  auto message = [](auto&& action) {
    try {
      action();
    } catch (const EConvertError& err) {
      return std::string(err.what());
    }
    return std::string("no error");
  };
  // The source is named first and the target second, whichever side the call starts from.
  EXPECT_EQ(message([&] { e->Assign(other); }), "Cannot assign a TUnrelated to a TEntry");
  EXPECT_EQ(message([&] { e->AssignTo(other); }), "Cannot assign a TEntry to a TUnrelated");
  EXPECT_EQ(message([&] { tag.AssignTo(other); }), "Cannot assign a TXMLTag to a TUnrelated");
  // An object can take a tag through its own Assign, as the position test does, but the tag
  // refuses to push itself into an object.
  EXPECT_EQ(message([&] { tag.AssignTo(*e); }), "Cannot assign a TXMLTag to a TEntry");
}

TEST(ObjectState, ResetClearsValuesKeepsComments) {
  auto box = TBox::Create();
  box->LoadFromString("<box title='t'><!--c--><inner/><entries><entry/></entries><custom/></box>", "box");
  // Plain object properties go back to null, while list properties stay in place and are emptied,
  // so code can use Entries after a reset without a null check.
  box->Reset();
  EXPECT_EQ(box->Title, "");
  EXPECT_EQ(box->Inner, nullptr);
  EXPECT_EQ(box->Custom, nullptr);
  ASSERT_NE(box->Entries, nullptr);
  EXPECT_EQ(box->Entries->Count(), 0);
  EXPECT_EQ(box->Comments.size(), 1u);
}

TEST(ObjectState, ClearPropertiesRestoresZeroValues) {
  auto e = TEntry::Create();
  e->Log = true;
  e->Color = clGreen;
  e->Options = {opSecond};
  e->Total = 3;
  // These are zero values, not starting values: Log is true in a fresh entry but false afterwards,
  // and Color falls back to the first constant, clRed.
  e->ClearProperties();
  EXPECT_FALSE(e->Log);
  EXPECT_EQ(e->Color, clRed);
  EXPECT_TRUE(e->Options.Empty());
  EXPECT_EQ(e->Total, 0);
}

// Pairs a bound member with a computed property that has no setter, to show how read-only
// properties behave.
class TReadOnly : public TXMLObject {
  KY_XML_CLASS(TReadOnly, TXMLObject)
  std::string Name;
  std::string Upper() const {
    std::string s = Name;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII text.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
};
KY_XML_PROPERTIES(TReadOnly) { return {KY_PROP(Name), Prop("Upper", &TReadOnly::Upper, nullptr)}; }

TEST(ObjectState, PropertiesByName) {
  auto r = TReadOnly::Create();
  r->SetPropAsString("NAME", "abc");
  // Writing to a read-only or unknown property is silently ignored. Reading an unknown one gives
  // an empty string, so callers cannot tell it from an empty value.
  r->SetPropAsString("Upper", "ignored");
  r->SetPropAsString("Missing", "ignored");
  EXPECT_EQ(r->Name, "abc");
  EXPECT_EQ(r->GetPropAsString("upper"), "ABC");
  EXPECT_EQ(r->GetPropAsString("Missing"), "");
  // Upper is still written although it cannot be read back; loading this text would ignore it.
  EXPECT_EQ(Xml(*r, "r"), "<r name=\"abc\" upper=\"ABC\"/>\r\n");
}

class TNotedEntry : public TEntry {
  KY_XML_CLASS(TNotedEntry, TEntry)
  std::string Note;
  std::int32_t Size2 = 0;
};
// "Size" is declared again under the same name: the derived entry replaces the base's.
KY_XML_PROPERTIES(TNotedEntry) { return {KY_PROP(Note), Prop("Size", &TNotedEntry::Size2)}; }

TEST(ObjectState, DerivedTableExtendsBase) {
  auto e = TNotedEntry::Create();
  e->LoadFromString("<e name='n' note='x' size='4' log='0'/>", "");
  EXPECT_EQ(e->Name, "n");
  EXPECT_EQ(e->Note, "x");
  // The size attribute reaches Size2 through the replaced entry, so the inherited Size stays 0,
  // and the output has a single size attribute.
  EXPECT_EQ(e->Size2, 4);
  EXPECT_EQ(e->Size, 0);
  EXPECT_FALSE(e->Log);
  EXPECT_EQ(Xml(*e, "e"), "<e log=\"0\" name=\"n\" note=\"x\" size=\"4\"/>\r\n");
  EXPECT_TRUE(e->InheritsFrom(TEntry::StaticClass()));
  EXPECT_EQ(e->ClassName(), "TNotedEntry");
}

// A class whose TXMLObject part does not start the object: the bound members and accessors are
// reached through a pointer to a TXMLObject, so they must be found at the right offset from it.
struct TLeadingBase {
  virtual ~TLeadingBase() = default;
  // The padding pushes the TXMLObject part away from the start of the object. The sevens are
  // markers: a value stored at an offset counted from the wrong base could land here and change
  // one.
  std::int64_t Pad[3] = {7, 7, 7};
};
class TOffsetEntry : public TLeadingBase, public TXMLObject {
  KY_XML_CLASS(TOffsetEntry, TXMLObject)
  std::string Name;
  std::int32_t Size = 0;
  double Ratio = 0;
  TColor Color = clRed;
  std::unique_ptr<TEntry> Inner;
  virtual std::string GetLabel() const { return label_; }
  virtual void SetLabel(const std::string& v) { label_ = v; }

protected:
  std::string label_;
};
// Overrides the setter without binding it again. The base table holds a pointer to a virtual
// member function, and calling through that still picks the override.
class TOffsetEntryUpper : public TOffsetEntry {
  KY_XML_CLASS(TOffsetEntryUpper, TOffsetEntry)
  void SetLabel(const std::string& v) override { label_ = "<" + v + ">"; }
};
KY_XML_PROPERTIES(TOffsetEntry) {
  return {KY_PROP(Name), KY_PROP(Size), KY_PROP(Ratio), KY_PROP(Color, kColorNames).Prefix("cl"), KY_PROP(Inner),
          Prop("Label", &TOffsetEntry::GetLabel, &TOffsetEntry::SetLabel)};
}
// An empty list adds nothing; the properties of TOffsetEntry are inherited.
KY_XML_PROPERTIES(TOffsetEntryUpper) { return {}; }

TEST(ObjectState, MembersBehindAnotherBaseAndVirtualAccessors) {
  auto e = TOffsetEntryUpper::Create();
  e->LoadFromString("<e name='n' size='5' ratio='1.5' color='blue' label='x'><inner name='i'/></e>", "");
  EXPECT_EQ(e->Name, "n");
  EXPECT_EQ(e->Size, 5);
  EXPECT_EQ(e->Ratio, 1.5);
  EXPECT_EQ(e->Color, clBlue);
  EXPECT_EQ(e->GetLabel(), "<x>");  // the override of the derived class
  ASSERT_TRUE(e->Inner);
  EXPECT_EQ(e->Inner->Name, "i");
  EXPECT_EQ(e->Pad[0], 7);  // the other base is untouched
  EXPECT_EQ(e->Pad[2], 7);
  EXPECT_EQ(e->GetPropAsString("name"), "n");
  EXPECT_EQ(e->GetPropAsString("label"), "<x>");
}

using ObjectFile = TempDirTest;

TEST_F(ObjectFile, LoadChecksRootName) {
  WriteRaw(Path("box.xml"), "<?xml version='1.0'?>\r\n<Box title='t'/>");
  auto box = TBox::Create();
  box->Title = "before";
  // A wrong root name or a missing file gives false and leaves the object as it was, so the reset
  // must come after these checks. "box" then accepts <Box> because case is ignored, and an empty
  // name accepts any root.
  EXPECT_FALSE(box->LoadFromFile(Path("box.xml"), "other"));
  EXPECT_EQ(box->Title, "before");
  EXPECT_FALSE(box->LoadFromFile(Path("missing.xml"), "box"));
  EXPECT_EQ(box->Title, "before");
  EXPECT_TRUE(box->LoadFromFile(Path("box.xml"), "box"));
  EXPECT_EQ(box->Title, "t");
  // Changed first so that the next load has a visible effect.
  box->Title = "x";
  EXPECT_TRUE(box->LoadFromFile(Path("box.xml"), ""));
  EXPECT_EQ(box->Title, "t");
}

TEST_F(ObjectFile, FileWithoutRootElementIsNotLoaded) {
  WriteRaw(Path("empty.xml"), "<!-- nothing -->");
  auto box = TBox::Create();
  box->Title = "before";
  // Even the empty name, which accepts any root, needs a root element to exist.
  EXPECT_FALSE(box->LoadFromFile(Path("empty.xml"), ""));
  EXPECT_EQ(box->Title, "before");
}

TEST_F(ObjectFile, SaveAndLoadBack) {
  auto box = TBox::Create();
  box->Title = "saved";
  box->Entries->AddNew<TEntry>()->Size = 7;
  // Saving has no use for an empty root name, since the element must be called something. The call
  // is refused before a file is created.
  EXPECT_FALSE(box->SaveToFile(Path("none.xml"), ""));
  EXPECT_FALSE(std::filesystem::exists(Path("none.xml")));
  ASSERT_TRUE(box->SaveToFile(Path("box.xml"), "box"));
  EXPECT_EQ(ReadRaw(Path("box.xml")), "<box title=\"saved\">\r\n\t<entries>\r\n\t\t<entry size=\"7\"/>\r\n\t</entries>\r\n</box>\r\n");
  auto back = TBox::Create();
  ASSERT_TRUE(back->LoadFromFile(Path("box.xml"), "BOX"));
  EXPECT_EQ(back->Entries->Entry(0)->Size, 7);
}

TEST(ObjectString, WrongRootLeavesObjectAndErrorsPropagate) {
  auto box = TBox::Create();
  box->Title = "before";
  // A root that does not match is passed over quietly, but malformed text, here an attribute value
  // without quotes, raises the parser's error to the caller.
  box->LoadFromString("<other title='x'/>", "box");
  EXPECT_EQ(box->Title, "before");
  EXPECT_THROW(box->LoadFromString("<box title=x/>", "box"), TXMLParserError);
}

}  // namespace
}  // namespace ky::test
