/*
 * Checks the number conversions of xmltext in both directions: FloatToStr with its text read back
 * by TryStrToFloat, then the texts that TryStrToFloat and TryStrToInt32 must accept or refuse.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "xml/text.h"

namespace ky::test {
namespace {

struct FloatCase {
  double value;
  std::string text;
};

// Inside its tests the plain name FloatToStr means this fixture, so the function is called with
// its namespace.
class FloatToStr : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatToStr, GeneralFormatWithPoint) {
  EXPECT_EQ(xmltext::FloatToStr(GetParam().value), GetParam().text);
  double back = -1;
  ASSERT_TRUE(xmltext::TryStrToFloat(GetParam().text, back));
  // The text keeps 15 significant digits, so 1/3 comes back about 3e-16 lower, within its
  // tolerance of 3e-15. For 0 the tolerance is 0 and the result must be exact.
  EXPECT_NEAR(back, GetParam().value, std::abs(GetParam().value) * 1e-14);
  EXPECT_EQ(xmltext::FloatToStr(back), GetParam().text);
}

// Fifteen digits is the limit for plain notation: 999999999999999 fits, while 1e15 needs sixteen
// and switches to an exponent. Small values switch between 0.00001 and 0.000001.
INSTANTIATE_TEST_SUITE_P(Cases, FloatToStr,
                         ::testing::Values(FloatCase{0, "0"}, FloatCase{1.5, "1.5"}, FloatCase{-2.25, "-2.25"},
                                           FloatCase{123456.789, "123456.789"},
                                           FloatCase{999999999999999.0, "999999999999999"},
                                           FloatCase{1e15, "1E15"}, FloatCase{1.25e20, "1.25E20"},
                                           FloatCase{0.00001, "0.00001"}, FloatCase{0.000001, "1E-6"},
                                           FloatCase{1.0 / 3, "0.333333333333333"},
                                           FloatCase{2.0 / 3, "0.666666666666667"},
                                           FloatCase{4294967296.0, "4294967296"}));

// The whole text must be a number: no spaces, comma, inf or nan, and 1e999 is refused because it
// overflows a double.
TEST(StrToFloat, RejectsWhatIsNotANumber) {
  for (const char* bad : {"", "-", ".", "1,5", "1.5x", "e5", "1e", "inf", "nan", " 1", "1e999"}) {
    double v = 7;
    EXPECT_FALSE(xmltext::TryStrToFloat(bad, v)) << bad;
  }
  double v = 0;
  EXPECT_TRUE(xmltext::TryStrToFloat("+.5", v));
  EXPECT_EQ(v, 0.5);
}

// Both ends of the 32-bit range are accepted and one step beyond either is refused.
TEST(StrToInt, WholeTextDecimal) {
  std::int32_t v = 0;
  EXPECT_TRUE(xmltext::TryStrToInt32("-2147483648", v));
  EXPECT_EQ(v, INT32_MIN);
  EXPECT_TRUE(xmltext::TryStrToInt32("+2147483647", v));
  EXPECT_EQ(v, INT32_MAX);
  for (const char* bad : {"", "+", "2147483648", "-2147483649", "1 ", "0x10", "12abc"})
    EXPECT_FALSE(xmltext::TryStrToInt32(bad, v)) << bad;
}

}  // namespace
}  // namespace ky::test
