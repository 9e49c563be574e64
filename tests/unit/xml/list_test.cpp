/*
 * Exercises object lists filled from XML: order, ownership, lookup, parameters set by name, and
 * the class tables behind them. The fixture loads the same three entries before each of its tests,
 * and the parameterized lookups reuse it. Ids flattens the current order into text such as
 * "a,B,c", so one comparison covers a whole reordering. The later tests build their own lists to
 * cover element filtering, updates by name and inherited property tables.
 */
#include <gtest/gtest.h>

#include "test_classes.h"

namespace ky::test {
namespace {

std::string Ids(const TEntries& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) out += (i ? "," : "") + list.Entry(i)->ID;
  return out;
}

class ListTest : public ::testing::Test {
protected:
  // The values are chosen to tell results apart: sizes 3, 1, 2 differ from list order, two entries
  // share the name x, and the capital B shows whether case matters.
  void SetUp() override {
    list = TEntries::Create();
    list->LoadFromString(
        "<entries><entry id='a' size='3' name='x'/><entry id='B' size='1' name='y'/>"
        "<entry id='c' size='2' name='x'/></entries>",
        "entries");
  }
  std::unique_ptr<TEntries> list;
};

TEST_F(ListTest, ItemsAreOwnedByTheList) {
  ASSERT_EQ(list->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list->Items(i)->Owner, list.get());
  EXPECT_EQ(list->First(), list->Items(0));
  EXPECT_EQ(list->Last(), list->Items(2));
  // Valid indexes run from 0 to Count() - 1, so 3 is one past the end. Bad indexes raise instead
  // of giving null or being ignored.
  EXPECT_THROW(list->Items(3), ky::Exception);
  EXPECT_THROW(list->Delete(-1), ky::Exception);
}

TEST_F(ListTest, ReorderingOperations) {
  list->Exchange(0, 2);
  EXPECT_EQ(Ids(*list), "c,B,a");
  // The second index is the final position: taking c out of c,B,a leaves B,a, and index 2 then
  // puts it at the end.
  list->Move(0, 2);
  EXPECT_EQ(Ids(*list), "B,a,c");
  // The comparer returns a negative, zero or positive number. Sizes are B=1, c=2, a=3, which gives
  // B,c,a.
  list->Sort([](const TXMLObject& x, const TXMLObject& y) {
    return static_cast<const TEntry&>(x).Size - static_cast<const TEntry&>(y).Size;
  });
  EXPECT_EQ(Ids(*list), "B,c,a");
  // The input here is B,c,a, so the two items named x come out as c, a: the order left by the size
  // sort, not the loaded one.
  list->Sort([](const TXMLObject& x, const TXMLObject& y) {  // equal names keep their order
    return static_cast<const TEntry&>(x).Name.compare(static_cast<const TEntry&>(y).Name);
  });
  EXPECT_EQ(Ids(*list), "c,a,B");
}

TEST_F(ListTest, RemoveAndClear) {
  TXMLObject* b = list->Items(1);
  EXPECT_EQ(list->IndexOf(b), 1);
  // The result is the index the item had before removal; an object that is not in the list gives
  // -1 without raising.
  EXPECT_EQ(list->Remove(b), 1);
  EXPECT_EQ(Ids(*list), "a,c");
  auto outsider = TEntry::Create();
  EXPECT_EQ(list->Remove(outsider.get()), -1);
  EXPECT_EQ(list->IndexOf(outsider.get()), -1);
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
}

// One lookup and its expected result. The name becomes part of the test name, so it has to be
// unique and made of characters gtest accepts.
struct FindCase {
  const char* name;
  std::string prop, value;
  bool caseSensitive;
  std::string found;  // ID of the item found, "-" for none
};

class FindByProp : public ListTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindByProp, FindsFirstMatch) {
  const FindCase& c = GetParam();
  TXMLObject* item = list->FindByProp(c.prop, c.value, c.caseSensitive);
  EXPECT_EQ(item ? static_cast<TEntry*>(item)->ID : "-", c.found);
}

// The entries all have Enabled false, which reads as "0", yet that lookup finds nothing: the kind
// of the property counts, not just its text. Both a and c match "X", and the earlier one wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindByProp,
    ::testing::Values(FindCase{"IntegerEqual", "Size", "2", false, "c"},
                      FindCase{"IntegerNonNumericFindsNothing", "Size", "two", false, "-"},
                      FindCase{"StringIgnoresCase", "ID", "b", false, "B"},
                      FindCase{"StringCaseSensitive", "ID", "b", true, "-"},
                      FindCase{"FirstInListOrder", "name", "X", false, "a"},
                      FindCase{"OtherKindsNeverMatch", "Enabled", "0", false, "-"},
                      FindCase{"UnknownProperty", "Nope", "a", false, "-"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListTest, FindByID) {
  EXPECT_EQ(list->FindByID("C"), list->Items(2));
  EXPECT_EQ(list->FindByID("z"), nullptr);
}

TEST(ListItems, UnknownElementsAndTextAreIgnored) {
  auto list = TEntries::Create();
  // The empty root name accepts the root as it is. The unknown child of the entry does not stop
  // the entry from loading.
  list->LoadFromString("<entries>text<other id='x'/><entry id='a'><nested/></entry></entries>", "");
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Entry(0)->ID, "a");
  EXPECT_EQ(list->ItemClass("entry"), &TEntry::StaticClass());
  EXPECT_EQ(list->ItemClass("Entry"), nullptr);  // element names are compared exactly
  EXPECT_EQ(list->ItemTagName(TEntry::StaticClass()), "entry");
  EXPECT_EQ(list->ItemTagName(TParam::StaticClass()), "");
}

TEST(ParamList, SetParamCreatesOrUpdates) {
  auto params = TParams::Create();
  TXMLObject* first = params->SetParam("Alpha", "1");
  ASSERT_NE(dynamic_cast<TParam*>(first), nullptr);  // created with ParamClass
  EXPECT_EQ(first->Owner, params.get());
  // Names match regardless of case, so this updates the first item and returns it; the integer is
  // stored as the text "2".
  EXPECT_EQ(params->SetParam("ALPHA", 2), first);
  params->SetParam("beta", "b");
  ASSERT_EQ(params->Count(), 2);
  EXPECT_EQ(static_cast<TParam*>(first)->Name, "ALPHA");  // the case passed last
  EXPECT_EQ(static_cast<TParam*>(first)->Value, "2");
  EXPECT_EQ(params->FindByName("Beta"), params->Items(1));
  EXPECT_EQ(params->SaveToString("params"),
            "<params>\r\n\t<param name=\"ALPHA\" value=\"2\"/>\r\n\t<param name=\"beta\" value=\"b\"/>\r\n</params>\r\n");
}

TEST(ParamList, BaseParamClassIgnoresNameAndValue) {
  auto params = TXMLParamList::Create();
  TXMLObject* item = params->SetParam("a", "1");
  EXPECT_EQ(&item->ClassType(), &TXMLObject::StaticClass());
  TXMLObject* second = params->SetParam("a", "2");
  EXPECT_EQ(params->Count(), 2);  // nothing has a Name to match
  EXPECT_NE(second, item);
}

TEST(ClassTable, DerivedTablesExtendBase) {
  const TXMLClass& cls = TParams::StaticClass();
  EXPECT_TRUE(cls.InheritsFrom(TXMLParamList::StaticClass()));
  EXPECT_TRUE(cls.InheritsFrom(TXMLObjectList::StaticClass()));
  EXPECT_FALSE(TXMLObjectList::StaticClass().InheritsFrom(cls));
  EXPECT_EQ(cls.Name(), "TParams");
  EXPECT_EQ(TEntry::StaticClass().FindProp("kind"), nullptr);  // XML names are not property names
  ASSERT_NE(TEntry::StaticClass().FindProp("MODE"), nullptr);
  std::vector<std::string> names;
  // The table is sorted by property name, and attributes are written in this order.
  for (const TXMLProp* p : TEntry::StaticClass().SimpleProps()) names.push_back(p->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Color", "Condition", "Enabled", "ID", "Label", "Log", "Mode", "Name",
                                             "Options", "Ratio", "Size", "Total"}));
}

}  // namespace
}  // namespace ky::test
