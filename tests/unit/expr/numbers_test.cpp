/*
 * Checks how doubles are written as text with up to fifteen significant digits and how text is
 * read back as a number. Fixed tables pin down the layout, the exponent form and the kinds of
 * reading result. A pseudo-random run compares the digits with those of std::to_chars, and a last
 * test sends values through both directions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <limits>

#include "sys/numbers.h"

namespace ky {
namespace {

struct FormatCase {
  double value;
  const char* text;
};

TEST(NumbersTest, GeneralFormatWithFifteenDigits) {
  const FormatCase cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {7, "7"},
      {-5, "-5"},
      {2.5, "2.5"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {-0.5, "-0.5"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {9999999999999999.0, "1E16"},  // rounds to 15 digits, then to the exponent form
      {1234567890123456789.0, "1.23456789012346E18"},
      {0.00001, "0.00001"},
      {0.0000123, "0.0000123"},
      {0.000001, "1E-6"},
      {-1.5e-7, "-1.5E-7"},
      {1e300, "1E300"},
      // Exact halves at the sixteenth digit round to even.
      {100000000000000.5, "100000000000000"},
      {100000000000001.5, "100000000000002"},
      {0.30000000000000004, "0.3"},
      {5e-324, "4.94065645841247E-324"},
      {1.7976931348623157e308, "1.79769313486232E308"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
}

// The fifteen digits are the correctly rounded ones for any value (the conversion used must
// not be one that gives up after seventeen digits or rounds from a cut expansion).
TEST(NumbersTest, FifteenDigitsAreCorrectlyRounded) {
  // A fixed seed gives the same values on every run, so a failure can be repeated. The state must
  // not be zero, since the shifts and xors would then yield zero forever.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The mask clears the sign and the lowest exponent bit; the exponent can then never be all
    // ones, which would mean infinity or NaN.
    uint64_t bits = state & 0x7FEFFFFFFFFFFFFFull;  // finite, positive
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Zero would fail below: stripping leading zeros leaves `got` empty, while `digits` keeps one
    // "0".
    if (v == 0) continue;
    char expected[64];
    // Precision 14 means one digit before the point and fourteen after it, fifteen in all. 2.5
    // gives "2.50000000000000e+00", which is cut down to "25".
    auto r = std::to_chars(expected, expected + sizeof expected, v, std::chars_format::scientific, 14);
    std::string digits(expected, size_t(std::find(expected, r.ptr, 'e') - expected));
    digits.erase(1, 1);  // the point
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string text = FormatNumber(v), got;
    for (char c : text) {
      if (c == 'E') break;
      if (c >= '0' && c <= '9') got += c;
    }
    // Zeros that only place the point are dropped: "0.0000123" is collected as "00000123" and
    // becomes "123". The exponent and the position of the point are not compared here.
    got.erase(0, got.find_first_not_of('0'));
    while (got.size() > 1 && got.back() == '0') got.pop_back();
    ASSERT_EQ(got, digits) << text;
  }
}

struct ReadCase {
  const char* text;
  TNumberRead kind;
  double value;
};

TEST(NumbersTest, ReadsDecimalNumbersOnly) {
  // Spaces around the number are accepted, a tab is not. A value too small for a double reads as
  // the number 0, but one too large is an Overflow.
  const ReadCase cases[] = {
      {"12", TNumberRead::Number, 12},
      {" 12 ", TNumberRead::Number, 12},
      {"-1.25", TNumberRead::Number, -1.25},
      {"+3", TNumberRead::Number, 3},
      {".5", TNumberRead::Number, 0.5},
      {"5.", TNumberRead::Number, 5},
      {"1e3", TNumberRead::Number, 1000},
      {"1E-2", TNumberRead::Number, 0.01},
      {"1e-400", TNumberRead::Number, 0},
      {"0.0000e999", TNumberRead::Number, 0},
      {"1e400", TNumberRead::Overflow, 0},
      {"-12345e305", TNumberRead::Overflow, 0},
      {"", TNumberRead::NotNumber, 0},
      {"abc", TNumberRead::NotNumber, 0},
      {"12abc", TNumberRead::NotNumber, 0},
      {"1,5", TNumberRead::NotNumber, 0},
      {".", TNumberRead::NotNumber, 0},
      {"-", TNumberRead::NotNumber, 0},
      {"1e", TNumberRead::NotNumber, 0},
      {"inf", TNumberRead::NotNumber, 0},
      {"nan", TNumberRead::NotNumber, 0},
      {"0x10", TNumberRead::NotNumber, 0},
      {"1 2", TNumberRead::NotNumber, 0},
      {"\t1", TNumberRead::NotNumber, 0},
  };
  for (const ReadCase& c : cases) {
    // A start value that no case expects proves that ReadNumber sets the result to 0 on failure
    // too.
    double value = -99;
    EXPECT_EQ(ReadNumber(c.text, value), c.kind) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(NumbersTest, WrittenNumbersReadBack) {
  for (double v : {2.5, -0.125, 1.0 / 3, 1e20, 1.5e-7, 123456.789}) {
    double back = 0;
    ASSERT_EQ(ReadNumber(FormatNumber(v), back), TNumberRead::Number);
    // Fifteen digits do not restore each double exactly. Rounding there shifts a value by at most
    // 5e-15 of its size, so 1e-14 leaves room.
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14);
  }
}

}  // namespace
}  // namespace ky
