/*
 * Checks version numbers as text and as packed 32-bit halves, and the conversion of DOS date-times
 * to days.
 */
#include "sys/version.h"

#include <gtest/gtest.h>

namespace ky {
namespace {

// Absent or non-numeric parts count as 0, and a fifth part is ignored.
TEST(Version, CompareVersionText) {
  const struct {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"1.2", "1.2.0.0", 0},
      {"1.10", "1.9", 1},
      {"2", "1.99.99.99", 1},
      {"1.0.0.1", "1.0.0.2", -1},
      {"x.y", "0", 0},
      {"", "0.0.0.0", 0},
      {"1.2.3.4.5", "1.2.3.4", 0},
      {"40000", "1", -1},  // 40000 * 65536 is negative as a signed High
  };
  for (const auto& c : cases) EXPECT_EQ(CompareVersionText(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(Version, PackAndText) {
  PackedVersion v = ParseVersionText("1.2.3.4");
  // 1 * 65536 + 2.
  EXPECT_EQ(v.High, 65538);
  EXPECT_EQ(v.Low, 3 * 65536 + 4);
  EXPECT_EQ(VersionText(0x00010002, 0x00030004), "1.2.3.4");
  // Each 16-bit half prints unsigned: FFFF is 65535, not -1.
  EXPECT_EQ(VersionText(0xFFFF0000, 0x0000FFFF), "65535.0.0.65535");
}

TEST(Version, DosDateTimes) {
  // 1 March 2000 12:00:10: date (20 << 9 | 3 << 5 | 1), time (12 << 11 | 0 << 5 | 5).
  uint32_t dos = ((20u << 9 | 3u << 5 | 1u) << 16) | (12u << 11 | 5u);
  // Noon is the .5, and the seconds field of 5 counts steps of two seconds.
  EXPECT_DOUBLE_EQ(DosDateTimeToDays(dos), 36586.5 + 10.0 / 86400.0);
  EXPECT_EQ(DosDateTimeToDays(0), 0.0);  // month 0: no date
}

}  // namespace
}  // namespace ky
