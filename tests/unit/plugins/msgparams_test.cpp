/*
 * Tests the store of parameter blocks that carry values between the sender of a message and its
 * handlers. A block is created, filled, read by index as text, integer or boolean, and destroyed,
 * all through its handle; an unknown handle or index reads as a default and changes nothing.
 * Scopes are opened before a delivery and closed after it, innermost first, freeing the blocks the
 * same thread created in between. With an event variables object attached, a scope also publishes
 * its params and result handles and puts the earlier pair back when it closes.
 */
#include "plugins/msgparams.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>

#include "sys/errors.h"

namespace ky {
namespace {

// --- unknown handles ---

enum class Handle { Zero, Destroyed, NeverCreated };

// Runs the same checks for three kinds of dead handle: 0, which is also the newest id of an empty
// store, a block already destroyed, and a number not handed out yet.
class UnknownHandle : public ::testing::TestWithParam<Handle> {
protected:
  // The destroyed block held "x", so a read through the stale handle would show that text instead
  // of the default. With the live block at 1, this case returns 2.
  int32_t Resolve() {
    switch (GetParam()) {
      case Handle::Zero: return 0;
      case Handle::Destroyed: {
        int32_t h = store.CreateBlock();
        store.AddStr(h, "x");
        store.DestroyBlock(h);
        return h;
      }
      case Handle::NeverCreated: return 999;
    }
    return 0;
  }
  TkyMessageParamsBlocks store;
};

TEST_P(UnknownHandle, ReadsDefaultsAndIgnoresWrites) {
  int32_t live = store.CreateBlock();
  store.AddStr(live, "keep");
  int32_t h = Resolve();
  size_t blocks = store.BlockCount();

  EXPECT_FALSE(store.Exists(h));
  EXPECT_EQ(store.GetCount(h), 0);
  const char* text = store.GetStr(h, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(store.GetInt(h, 0), 0);
  EXPECT_FALSE(store.GetBool(h, 0));
  EXPECT_EQ(store.GetValueType(h, 0), kParamString);

  // Writes through a dead handle must neither create a block nor land in another one; the count
  // and text of the live block checked below would show a stray write.
  store.SetCount(h, 3);
  store.AddInt(h, 5);
  store.SetStr(h, 0, "changed");
  store.DestroyBlock(h);
  EXPECT_EQ(store.GetCount(h), 0);
  EXPECT_EQ(store.BlockCount(), blocks);  // the anchor and the live block are still there
  EXPECT_EQ(store.GetCount(live), 1);
  EXPECT_STREQ(store.GetStr(live, 0), "keep");
}

INSTANTIATE_TEST_SUITE_P(Handles, UnknownHandle,
                         ::testing::Values(Handle::Zero, Handle::Destroyed, Handle::NeverCreated));

// The store starts with one internal block, so BlockCount is 1 and NewestID is 0 before anything
// is created. Ids go on rising after a destroy, 1 and then 2, so a stale handle cannot come to
// mean a newer block.
TEST(ParamsBlocks, AnchorIsNotReachableAndIdsAreNeverReused) {
  TkyMessageParamsBlocks store;
  EXPECT_EQ(store.BlockCount(), 1u);
  EXPECT_EQ(store.NewestID(), 0);
  int32_t a = store.CreateBlock();
  EXPECT_EQ(a, 1);
  store.DestroyBlock(a);
  int32_t b = store.CreateBlock();
  EXPECT_EQ(b, 2);
  EXPECT_FALSE(store.Exists(a));
  // Handle 0 does not reach the anchor: this call is ignored, and once b is gone the count is
  // still 1.
  store.DestroyBlock(0);
  store.DestroyBlock(b);
  EXPECT_EQ(store.BlockCount(), 1u);
}

// --- conversions ---

struct Conversion {
  const char* label;
  // Appends the value under test, which lets one table cover strings, integers and booleans alike.
  std::function<void(TkyMessageParamsBlocks&, int32_t)> add;
  int32_t type;
  const char* asString;
  // In the rows below a string converts only when the whole text is an optional sign and digits
  // that fit 32 bits. "+7" gives 7, while "1abc", "+-7", " 5" and "2147483648" give 0.
  int32_t asInt;
  // A string is true when it begins with 1, so "1abc" is true although its integer is 0. Among the
  // integers listed, 1 is true, and 2, 42 and -1 are false.
  bool asBool;
};

// GoogleTest finds this function by argument-dependent lookup and prints the label of a failing
// row instead of the raw bytes of the object.
void PrintTo(const Conversion& c, std::ostream* os) { *os << c.label; }

class Conversions : public ::testing::TestWithParam<Conversion> {};

TEST_P(Conversions, ReadAsEveryType) {
  const Conversion& c = GetParam();
  TkyMessageParamsBlocks store;
  int32_t h = store.CreateBlock();
  c.add(store, h);
  EXPECT_EQ(store.GetInt(h, 0), c.asInt);
  EXPECT_EQ(store.GetBool(h, 0), c.asBool);
  EXPECT_STREQ(store.GetStr(h, 0), c.asString);
  EXPECT_EQ(store.GetValueType(h, 0), c.type) << "a text read leaves the type alone";
  // Reading as text again after the cached conversion gives the same answers.
  EXPECT_EQ(store.GetInt(h, 0), c.asInt);
  EXPECT_EQ(store.GetBool(h, 0), c.asBool);
}

// The lambdas capture by value, so a row keeps its argument after the helper has returned. For Str
// that is only the pointer, which works because the rows pass string literals.
auto Str(const char* s) { return [s](TkyMessageParamsBlocks& st, int32_t h) { st.AddStr(h, s); }; }
auto Int(int32_t v) { return [v](TkyMessageParamsBlocks& st, int32_t h) { st.AddInt(h, v); }; }
auto Bool(bool v) { return [v](TkyMessageParamsBlocks& st, int32_t h) { st.AddBool(h, v); }; }

INSTANTIATE_TEST_SUITE_P(
    Table, Conversions,
    ::testing::Values(
        Conversion{"int 42", Int(42), kParamInteger, "42", 42, false},
        Conversion{"int 1", Int(1), kParamInteger, "1", 1, true},
        Conversion{"int 2", Int(2), kParamInteger, "2", 2, false},
        Conversion{"int -1", Int(-1), kParamInteger, "-1", -1, false},
        Conversion{"int min", Int(INT32_MIN), kParamInteger, "-2147483648", INT32_MIN, false},
        Conversion{"bool true", Bool(true), kParamBoolean, "1", 1, true},
        Conversion{"bool false", Bool(false), kParamBoolean, "0", 0, false},
        Conversion{"str 10", Str("10"), kParamString, "10", 10, true},
        Conversion{"str abc", Str("abc"), kParamString, "abc", 0, false},
        Conversion{"str empty", Str(""), kParamString, "", 0, false},
        Conversion{"str 1abc", Str("1abc"), kParamString, "1abc", 0, true},
        Conversion{"str +7", Str("+7"), kParamString, "+7", 7, false},
        Conversion{"str +-7", Str("+-7"), kParamString, "+-7", 0, false},
        Conversion{"str -12", Str("-12"), kParamString, "-12", -12, false},
        Conversion{"str max", Str("2147483647"), kParamString, "2147483647", INT32_MAX, false},
        Conversion{"str overflow", Str("2147483648"), kParamString, "2147483648", 0, false},
        Conversion{"str spaces", Str(" 5"), kParamString, " 5", 0, false}));

TEST(ParamsBlocks, TextOfANumberIsCachedInTheParameter) {
  TkyMessageParamsBlocks store;
  int32_t h = store.CreateBlock();
  store.AddInt(h, 42);
  // The pointer is held across the 200 additions below, and GetStr must return the same address
  // afterwards, so growth of the block may not relocate the cached text.
  const char* first = store.GetStr(h, 0);
  EXPECT_STREQ(first, "42");
  // More values in the block do not move the text of the first one.
  for (int i = 0; i < 200; ++i) store.AddStr(h, std::string(40, 'x'));
  EXPECT_STREQ(first, "42");
  EXPECT_EQ(store.GetStr(h, 0), first);
  // Writing a new integer updates the text on the next read; the type stays integer.
  store.SetInt(h, 0, 7);
  EXPECT_STREQ(store.GetStr(h, 0), "7");
  EXPECT_EQ(store.GetValueType(h, 0), kParamInteger);
  // A write keeps the other fields: a string written over a boolean, then a boolean again.
  store.SetBool(h, 1, true);
  store.SetStr(h, 1, "text");
  EXPECT_EQ(store.GetValueType(h, 1), kParamString);
  // The current type decides how the value is read. The boolean written two calls earlier was
  // true, but the parameter is a string now, and "text" does not begin with 1.
  EXPECT_FALSE(store.GetBool(h, 1));
}

TEST(ParamsBlocks, IndexOutOfRangeReadsDefaultsAndWritesNothing) {
  TkyMessageParamsBlocks store;
  int32_t h = store.CreateBlock();
  store.AddStr(h, "a");
  // With one value in the block only index 0 is valid: -1 lies below it, 1 just past the end and
  // 100 far past it.
  for (int32_t index : {-1, 1, 100}) {
    EXPECT_STREQ(store.GetStr(h, index), "");
    EXPECT_EQ(store.GetInt(h, index), 0);
    EXPECT_FALSE(store.GetBool(h, index));
    EXPECT_EQ(store.GetValueType(h, index), kParamString);
    // A set past the end does not extend the block, so the count checked after the loop is still
    // 1.
    store.SetInt(h, index, 9);
  }
  EXPECT_EQ(store.GetCount(h), 1);
  EXPECT_EQ(store.GetValueType(h, 0), kParamString);
}

// --- SetCount ---

struct CountCase {
  int32_t start;
  int32_t set;
  int32_t expected;
};

class SetCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(SetCount, GrowsWithEmptyStringsAndShrinksFromTheEnd) {
  const CountCase& c = GetParam();
  TkyMessageParamsBlocks store;
  int32_t h = store.CreateBlock();
  // The values 100, 101 and so on mark the original slots. For start 2 and set 4, indices 0 and 1
  // must still read 100 and 101 as integers, while 2 and 3 are new empty strings.
  for (int32_t i = 0; i < c.start; ++i) store.AddInt(h, 100 + i);
  store.SetCount(h, c.set);
  ASSERT_EQ(store.GetCount(h), c.expected);
  for (int32_t i = 0; i < c.expected; ++i) {
    if (i < c.start) {
      EXPECT_EQ(store.GetInt(h, i), 100 + i);
      EXPECT_EQ(store.GetValueType(h, i), kParamInteger);
    } else {
      EXPECT_EQ(store.GetValueType(h, i), kParamString);
      EXPECT_STREQ(store.GetStr(h, i), "");
    }
  }
}

// A negative count acts like 0, so {2, -3, 0} empties the block.
INSTANTIATE_TEST_SUITE_P(Table, SetCount,
                         ::testing::Values(CountCase{2, -3, 0}, CountCase{0, 3, 3}, CountCase{5, 2, 2},
                                           CountCase{2, 4, 4}, CountCase{3, 3, 3}, CountCase{1, 0, 0}));

TEST(SetCountBound, ACountBeyondTheBoundIsRefusedAndLeavesTheBlock) {
  TkyMessageParamsBlocks store;
  int32_t h = store.CreateBlock();
  store.AddInt(h, 7);
  // One count lies just beyond the bound, the other at the end of the type. The throw has to come
  // before any change, because the single 7 must survive both attempts.
  for (int32_t count : {kMaxBlockParams + 1, INT32_MAX}) {
    EXPECT_THROW(store.SetCount(h, count), Exception) << count;
    ASSERT_EQ(store.GetCount(h), 1);
    EXPECT_EQ(store.GetInt(h, 0), 7);
  }
  store.SetCount(h, 100000);  // well inside the bound: grows as usual
  EXPECT_EQ(store.GetCount(h), 100000);
  EXPECT_EQ(store.GetInt(h, 0), 7);
}

// --- scopes ---

class FakeVariables : public IEventVariables {
public:
  // The map's operator[] adds an absent name with an empty value, so an unknown variable reads as
  // "".
  std::string GetEventVariable(const std::string& name) override { return values[name]; }
  void SetEventVariable(const std::string& name, const std::string& value) override {
    values[name] = value;
  }
  // Both variables start at "0", the values expected back once the outermost scope has closed.
  std::map<std::string, std::string> values{{"EventParams", "0"}, {"EventResult", "0"}};
};

class Scopes : public ::testing::Test {
protected:
  // The constructor body runs after both members are constructed, so vars exists when its address
  // is passed on. The store writes through that pointer, and the tests read the outcome in vars.
  Scopes() { store.SetEventVariables(&vars); }
  TkyMessageParamsBlocks store;
  FakeVariables vars;
};

TEST_F(Scopes, BlocksCreatedInsideAreFreedAndTheSendersBlocksSurvive) {
  int32_t params = store.CreateBlock();
  int32_t result = store.CreateBlock();
  int32_t leaked = 0;
  {
    // The scope closes when this object is destroyed at the inner brace, so the checks below see
    // the store as it is after a delivery.
    TMessageScope scope(store, params, result);
    leaked = store.CreateBlock();  // a handler's block it never destroys
    store.AddStr(leaked, "temp");
    store.AddStr(result, "answer");  // what the handler appends to the sender's result block
  }
  EXPECT_FALSE(store.Exists(leaked));
  ASSERT_TRUE(store.Exists(result));
  EXPECT_STREQ(store.GetStr(result, 0), "answer");
  EXPECT_TRUE(store.Exists(params));
}

TEST_F(Scopes, HandlerDestroyingBlocksLeavesTheStoreConsistent) {
  int32_t outer = store.CreateBlock();
  TMessageState state = store.OpenScope(outer, 0);
  int32_t a = store.CreateBlock();
  int32_t b = store.CreateBlock();
  int32_t c = store.CreateBlock();
  // Closing has to cope with gaps: b is gone from the middle of the scope and outer from before
  // it, while a and c still have to be found and freed.
  store.DestroyBlock(b);      // destroyed by its creator in the middle
  store.DestroyBlock(outer);  // even the sender's params block, by a handler
  store.CloseScope(state);
  EXPECT_FALSE(store.Exists(a));
  EXPECT_FALSE(store.Exists(c));
  EXPECT_FALSE(store.Exists(outer));
  EXPECT_EQ(store.BlockCount(), 1u);  // only the anchor
  // NewestID falls back to 0, yet the next block must get an id above c, so new ids cannot be
  // derived from the newest block that remains.
  EXPECT_EQ(store.NewestID(), 0);
  int32_t next = store.CreateBlock();
  EXPECT_GT(next, c);
}

TEST_F(Scopes, NestedScopesSetAndRestoreTheEventVariables) {
  int32_t p1 = store.CreateBlock(), r1 = store.CreateBlock();
  TMessageState outer = store.OpenScope(p1, r1);
  EXPECT_EQ(vars.values["EventParams"], std::to_string(p1));
  EXPECT_EQ(vars.values["EventResult"], std::to_string(r1));
  int32_t outerBlock = store.CreateBlock();
  {
    // p2 is created inside the outer scope but before the inner one opens, so the inner scope
    // leaves it alone.
    int32_t p2 = store.CreateBlock();
    TMessageScope inner(store, p2, 0);
    EXPECT_EQ(vars.values["EventParams"], std::to_string(p2));
    EXPECT_EQ(vars.values["EventResult"], "0");
    store.CreateBlock();
  }
  EXPECT_EQ(vars.values["EventParams"], std::to_string(p1));
  EXPECT_EQ(vars.values["EventResult"], std::to_string(r1));
  EXPECT_TRUE(store.Exists(outerBlock)) << "the inner scope frees only what was created inside it";
  // Closing the outer scope puts back the zeros that were there before it opened; p1 is older than
  // the scope and stays.
  store.CloseScope(outer);
  EXPECT_EQ(vars.values["EventParams"], "0");
  EXPECT_EQ(vars.values["EventResult"], "0");
  EXPECT_FALSE(store.Exists(outerBlock));
  EXPECT_TRUE(store.Exists(p1));
}

TEST_F(Scopes, ABlockAnotherThreadCreatesDuringTheScopeSurvivesIt) {
  // The installation worker builds an event block while the main thread serves a plug-in.
  TMessageState state = store.OpenScope(0, 0);
  int32_t mine = store.CreateBlock();
  int32_t workers = 0;
  // The worker's id falls between mine and mineLater, so closing cannot simply free each id above
  // the mark; it has to know which thread created a block.
  std::thread worker([&] {
    workers = store.CreateBlock();
    store.AddStr(workers, "C:\\App\\file.dll");
  });
  // The join makes the worker's write to the captured variable visible here before it is read, and
  // fixes the order of the three ids.
  worker.join();
  int32_t mineLater = store.CreateBlock();
  store.CloseScope(state);
  EXPECT_FALSE(store.Exists(mine));
  EXPECT_FALSE(store.Exists(mineLater));
  ASSERT_TRUE(store.Exists(workers));
  EXPECT_STREQ(store.GetStr(workers, 0), "C:\\App\\file.dll");
}

TEST(ParamsBlocks, ScopeWithoutEventVariablesOnlyFreesBlocks) {
  TkyMessageParamsBlocks store;
  int32_t kept = store.CreateBlock();
  TMessageState state = store.OpenScope(kept, 0);
  // The mark is the newest id at the moment of opening. kept was created last, so both are 1, and
  // the block made afterwards gets a larger id.
  EXPECT_EQ(state.Mark, kept);
  int32_t gone = store.CreateBlock();
  store.CloseScope(state);
  EXPECT_TRUE(store.Exists(kept));
  EXPECT_FALSE(store.Exists(gone));
}

}  // namespace
}  // namespace ky
