/*
 * Packs a local date and time into base-32 digits, and steps such a code on without going back to
 * the clock.
 */
#include "sys/uniquecode.h"

namespace ky {

static bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DayOfYear(int year, int month, int day) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int n = day;
  for (int m = 1; m < month && m <= 12; ++m) n += (m == 2 && IsLeapYear(year)) ? 29 : kDays[m - 1];
  return n;
}

std::string Base32(unsigned value, int minDigits) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[value % 32]);
    value /= 32;
  } while (value != 0);
  while (static_cast<int>(s.size()) < minDigits) s.insert(s.begin(), '0');
  return s;
}

std::string UniqueCode(const LocalTime& t) {
  unsigned y = static_cast<unsigned>(t.year % 10);
  // The y / 4 adds the leap days of earlier years. 1 March 2024 gives 4 * 365 + 1 + 61 = 1522, or
  // "1FI".
  unsigned date = y * 365 + y / 4 + static_cast<unsigned>(DayOfYear(t.year, t.month, t.day));
  // At most 8639999, below 32 to the fifth, so five digits suffice.
  unsigned time = static_cast<unsigned>(t.ms / 10 + t.hour * 360000 + t.minute * 6000 + t.second * 100);
  return Base32(date, 3) + Base32(time, 5);
}

std::string NextUniqueCode(std::string code) {
  for (auto it = code.rbegin(); it != code.rend(); ++it) {
    char& c = *it;
    // The carry moves on to the left: "1V" becomes "20".
    if (c == 'V') {
      c = '0';
      continue;
    }
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c < 'V'))) continue;
    c = c == '9' ? 'A' : static_cast<char>(c + 1);
    break;
  }
  return code;
}

}  // namespace ky
