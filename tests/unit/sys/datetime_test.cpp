// Reading date-times in the engine's format, and their order on the time line.
#include "sys/datetime.h"

#include <gtest/gtest.h>

namespace ky {
namespace {

TEST(DateTime, ReadDateTimeText) {
  const struct {
    const char* text;
    const char* written;  // DateTimeText of what was read; nullptr: not a date-time
  } cases[] = {
      {"01/02/2024", "01/02/2024 00:00:00"},
      {"1/2/2024 3:04", "01/02/2024 03:04:00"},
      {"  12/31/1999   23:59:59  ", "12/31/1999 23:59:59"},
      {"02/29/2000", "02/29/2000 00:00:00"},
      {"01/01/0001", "01/01/0001 00:00:00"},
      {"12/29/1899 06:00:00", "12/29/1899 06:00:00"},
      {"1/1/74", "01/01/1974 00:00:00"},  // two-digit years: from 50 years before 2024 on
      {"1/1/73", "01/01/2073 00:00:00"},
      {"1/1/5", "01/01/2005 00:00:00"},
      {"02/29/1900", nullptr},
      {"00/10/2024", nullptr},
      {"10/00/2024", nullptr},
      {"01/01/0000", nullptr},
      {"001/01/2024", nullptr},
      {"01/01/20245", nullptr},
      {"01-01-2024", nullptr},
      {"01/01", nullptr},
      {"01/01/2024 12", nullptr},
      {"01/01/2024 12:60", nullptr},
      {"01/01/2024 12:00:00 PM", nullptr},
      {"01/01/202412:00", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    double days = 0;
    // 2024 is the reference year for two-digit years: 74 lies exactly 50 years back and reads as
    // 1974, while 73 would lie 51 back and becomes 2073.
    const bool ok = ReadDateTimeText(c.text, 2024, days);
    EXPECT_EQ(ok, c.written != nullptr) << c.text;
    // The null check comes before the comparison because a null pointer must not be compared as
    // text; a wrongly accepted row has already failed above.
    if (ok && c.written) {
      EXPECT_EQ(DateTimeText(days), c.written) << c.text;
    }
  }
}

TEST(DateTime, ChronologicalOrderBeforeTheEpoch) {
  // Orders the results of ChronologicalDays, not the encoded values themselves. The pairs cover
  // one day, the step over midnight into 30 December 1899, a date far before it and one just
  // after; the final check shows both scales agree for 2000.
  auto at = [](int y, int mo, int d, int h) { return ChronologicalDays(EncodeDateTime(y, mo, d, h, 0, 0, 0)); };
  EXPECT_LT(at(1899, 12, 29, 6), at(1899, 12, 29, 12));
  EXPECT_LT(at(1899, 12, 29, 23), at(1899, 12, 30, 0));
  EXPECT_LT(at(1800, 1, 1, 23), at(1800, 1, 2, 1));
  EXPECT_LT(at(1899, 12, 30, 1), at(1899, 12, 31, 0));
  EXPECT_EQ(at(2000, 1, 1, 12), EncodeDateTime(2000, 1, 1, 12, 0, 0, 0));
}

}  // namespace
}  // namespace ky
