/*
 * Checks how C++ values become the typed text parameters of a message block, and the two
 * formatters behind the number and date texts. Blocks are built in a store local to each test and
 * read back through their handle, while the formatters are run over tables of values.
 */
#include "plugins/buildblock.h"

#include <gtest/gtest.h>

#include "sys/errors.h"

namespace ky {
namespace {

// Integers keep an integer type and booleans a boolean one; characters, floating point numbers and
// dates arrive as strings. The unsigned 0x5A2B3C4D reads back as 1512782925, its plain decimal
// value.
TEST(BuildBlock, EachKindOfValueBecomesItsParameter) {
  TkyMessageParamsBlocks store;
  uint32_t dosTime = 0x5A2B3C4D;
  int32_t h = BuildBlock(store, {"C:\\App\\a.dll", std::string("s"), 'c', 1024, true, 2.5,
                                 TkyDateTime{45000.5}, dosTime, int16_t{-7}});
  ASSERT_EQ(store.GetCount(h), 9);
  const struct {
    int32_t type;
    const char* text;
  } expected[] = {{kParamString, "C:\\App\\a.dll"}, {kParamString, "s"},   {kParamString, "c"},
                  {kParamInteger, "1024"},         {kParamBoolean, "1"}, {kParamString, "2.5"},
                  {kParamString, "03/15/2023 12:00:00"},
                  {kParamInteger, "1512782925"},   {kParamInteger, "-7"}};
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(store.GetValueType(h, i), expected[i].type) << i;
    EXPECT_STREQ(store.GetStr(h, i), expected[i].text) << i;
  }
}

// The first value is acceptable and the second is not, so the failure comes with part of the list
// already valid. The block count must still be what it was, or a failed call would leave a block
// whose handle nobody holds.
TEST(BuildBlock, UnsupportedValueFailsWithoutLeavingABlock) {
  TkyMessageParamsBlocks store;
  size_t before = store.BlockCount();
  try {
    BuildBlock(store, {"a", int64_t{5}});
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Wrong parameter type.");
  }
  EXPECT_EQ(store.BlockCount(), before);
}

struct FloatCase {
  double value;
  char separator;
  const char* text;
};

class FloatText : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatText, GeneralFormatWithFifteenDigits) {
  EXPECT_EQ(FormatFloat(GetParam().value, GetParam().separator), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FloatText,
    ::testing::Values(FloatCase{2.5, '.', "2.5"}, FloatCase{2.5, ',', "2,5"}, FloatCase{0, '.', "0"},
                      FloatCase{100, '.', "100"}, FloatCase{-45000.25, '.', "-45000.25"},
                      FloatCase{1.0 / 3, '.', "0.333333333333333"},
                      FloatCase{2.0 / 3, '.', "0.666666666666667"},
                      FloatCase{999999999999999.0, '.', "999999999999999"},
                      FloatCase{1e15, '.', "1E15"}, FloatCase{1.5e20, '.', "1.5E20"},
                      FloatCase{0.0001, '.', "0.0001"}, FloatCase{0.00001, '.', "0.00001"},
                      FloatCase{0.000001, '.', "1E-6"},
                      FloatCase{-1.25e-7, '.', "-1.25E-7"}, FloatCase{0.1 + 0.2, '.', "0.3"}));

struct DateCase {
  double days;
  const char* text;
};

class DateTimeText : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTimeText, FixedFormat) {
  EXPECT_EQ(FormatDateTime(TkyDateTime{GetParam().days}), GetParam().text);
}

// Day 0 is 12/30/1899, and 60 and 61 are neighbours across the end of February 1900, which has no
// 29th. A fraction just short of midnight is cut to 23:59:59 and does not roll into the next day.
// For a negative value the fraction still counts forward: -1.25 is day -1, 12/29/1899, plus a
// quarter of a day, 06:00.
INSTANTIATE_TEST_SUITE_P(Table, DateTimeText,
                         ::testing::Values(DateCase{0, "12/30/1899 00:00:00"},
                                           DateCase{2.5, "01/01/1900 12:00:00"},
                                           DateCase{60, "02/28/1900 00:00:00"},
                                           DateCase{61, "03/01/1900 00:00:00"},
                                           DateCase{36585.75, "02/29/2000 18:00:00"},
                                           DateCase{45000 + 0.999999, "03/15/2023 23:59:59"},
                                           DateCase{-1.25, "12/29/1899 06:00:00"}));

}  // namespace
}  // namespace ky
