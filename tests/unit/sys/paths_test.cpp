/*
 * Checks path text helpers, the eight-digit base-32 code made from a local time, and the
 * conversion between calendar dates, day counts and text. Larger sets of cases are tables of input
 * and expected result, and a failing row prints one of its own texts. The tests share no state, so
 * their order does not matter.
 */
#include "sys/paths.h"
#include "sys/uniquecode.h"

#include <gtest/gtest.h>

namespace ky {
namespace {

TEST(Paths, NormalPathAndRemoveBackslash) {
  // A leading quote takes the text up to its closing quote, a doubled quote inside stands for one,
  // and what follows is dropped. An empty result gets no backslash.
  struct { const char* in; const char* normal; } cases[] = {
      {"", ""},
      {"C:\\a", "C:\\a\\"},
      {"C:\\a\\", "C:\\a\\"},
      {"\"C:\\a b\"", "C:\\a b\\"},
      {"\"C:\\say \"\"x\"\"\"", "C:\\say \"x\"\\"},
      {"\"C:\\a\" ignored", "C:\\a\\"},
      {"\"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalPath(c.in), c.normal) << c.in;
  // One call takes off a single backslash, so two at the end leave one.
  EXPECT_EQ(RemoveBackslash("C:\\a\\\\"), "C:\\a\\");
  EXPECT_EQ(RemoveBackslash("C:\\a"), "C:\\a");
  EXPECT_EQ(RemoveBackslash(""), "");
}

TEST(Paths, Parts) {
  EXPECT_EQ(ExtractFilePath("C:\\a\\b.txt"), "C:\\a\\");
  EXPECT_EQ(ExtractFileName("C:\\a\\b.txt"), "b.txt");
  EXPECT_EQ(ExtractFilePath("b.txt"), "");
  EXPECT_EQ(ChangeFileExt("C:\\a.b\\setup.exe", ".sss"), "C:\\a.b\\setup.sss");
  // The dot in the folder's name does not count as an extension, so the new one is appended.
  EXPECT_EQ(ChangeFileExt("C:\\a.b\\setup", ".sss"), "C:\\a.b\\setup.sss");
  EXPECT_TRUE(SameText("C:\\Temp\\", "c:\\TEMP\\"));
  EXPECT_FALSE(SameText("C:\\Temp", "C:\\Temp\\"));
}

TEST(UniqueCode, DayOfYear) {
  EXPECT_EQ(DayOfYear(2024, 3, 1), 61);   // 31 + 29 + 1 in a leap year
  EXPECT_EQ(DayOfYear(2023, 3, 1), 60);
  EXPECT_EQ(DayOfYear(1900, 3, 1), 60);   // not a leap year
  EXPECT_EQ(DayOfYear(2000, 12, 31), 366);
}

TEST(UniqueCode, Code) {
  // Three digits hold the date and five the time in hundredths of a second. Y is the last digit of
  // the year, so codes repeat after ten years.
  struct { LocalTime t; const char* code; } cases[] = {
      // 2024: Y = 4, date = 4*365 + 1 + 61 = 1522 = "1FI"; time 0 = "00000"
      {{2024, 3, 1, 0, 0, 0, 0}, "1FI00000"},
      // 23:59:59.999 = 8639999 hundredths -> "87LFV"
      {{2020, 1, 1, 23, 59, 59, 999}, "00187LFV"},
      // 2019-12-31: 9*365 + 2 + 365 = 3652 = "3I4"; 12:34:56.78 = 4529678 = "4A7GE"
      {{2019, 12, 31, 12, 34, 56, 780}, "3I44A7GE"},
  };
  for (const auto& c : cases) EXPECT_EQ(UniqueCode(c.t), c.code) << c.code;
  EXPECT_EQ(Base32(0, 3), "000");
  EXPECT_EQ(Base32(32, 1), "10");
  EXPECT_EQ(Base32(31, 1), "V");
}

// The next code is the clock's code a hundredth of a second later, carried across digits.
TEST(UniqueCode, NextCode) {
  const struct {
    const char* code;
    const char* next;
  } cases[] = {{"2FF75E5S", "2FF75E5T"}, {"1FI00009", "1FI0000A"}, {"1FI0000V", "1FI00010"},
               {"1FI0VVVV", "1FI10000"}, {"VVVVVVVV", "00000000"}};
  for (const auto& c : cases) EXPECT_EQ(NextUniqueCode(c.code), c.next) << c.code;
  const LocalTime t{2019, 12, 31, 12, 34, 56, 780}, later{2019, 12, 31, 12, 34, 56, 790};
  EXPECT_EQ(NextUniqueCode(UniqueCode(t)), UniqueCode(later));
  // Milliseconds are cut to hundredths: 995 gives 99 and 5 gives 0, so the two codes are
  // neighbours across the hour.
  const LocalTime minute{2024, 3, 1, 10, 59, 59, 995}, hour{2024, 3, 1, 11, 0, 0, 5};
  EXPECT_EQ(NextUniqueCode(UniqueCode(minute)), UniqueCode(hour));
}

}  // namespace
}  // namespace ky

#include "sys/datetime.h"

namespace ky {
namespace {

TEST(DateTime, FixedFormats) {
  // Whole days count from 12/30/1899 and the fraction is the time of day: 6:00 is 0.25.
  struct { int y, mo, d, h, mi, s; double days; const char* text; } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0, "12/30/1899 00:00:00"},
      {1900, 3, 1, 6, 0, 0, 61.25, "03/01/1900 06:00:00"},
      {2024, 2, 29, 23, 59, 59, 45351.999988425923, "02/29/2024 23:59:59"},
      {2026, 12, 18, 8, 43, 3, 46374.363229166665, "12/18/2026 08:43:03"},
  };
  for (const auto& c : cases) {
    double days = EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, 0);
    EXPECT_NEAR(days, c.days, 1e-9) << c.text;
    EXPECT_EQ(DateTimeText(days), c.text);
  }
  EXPECT_EQ(DateText(EncodeDateTime(2001, 7, 4, 0, 0, 0, 0)), "07/04/2001");
  EXPECT_EQ(TimeText(0.5), "12:00:00");
}

}  // namespace
}  // namespace ky
