/*
 * Converts between calendar fields, day counts and the fixed date texts. Encoding and decoding
 * both pass through days since 1970-01-01 shifted by kEpoch, so the two civil-date helpers must
 * stay exact inverses. The text writers decode first, while the reader checks every field and then
 * encodes. Below zero, the whole part names the day and the size of the fraction gives the time.
 */
#include "sys/datetime.h"

#include <cmath>
#include <cstdio>

#include "sys/cformat.h"

namespace ky {
namespace {

// Days from 0001-01-01 (proleptic Gregorian) to the given date, 1-based like Delphi's.
long long DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, so a leap day falls at the end of the year; January and February
  // belong to the year before.
  y -= m <= 2;
  // Rounds down for negative years as well: -1 gives era -1 and year 399 within it.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // Day of the March-based year, from 0: 1 March gives 0, 1 April gives 155 / 5 = 31 and 1 January
  // gives 306.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;  // days since 1970-01-01
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // `mp` counts months from March: 0 becomes 3, and 10 becomes January, for which the next line
  // moves the year on by one.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Equals -25569, the distance from 1970-01-01 back to day 0.
const long long kEpoch = DaysFromCivil(1899, 12, 30);

}  // namespace

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
  double date = static_cast<double>(DaysFromCivil(year, month, day) - kEpoch);
  double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + ms) / 86400000.0;
  // Before day 0 the time is subtracted, so 29 December 1899 06:00 is -1 - 0.25 = -1.25.
  return date >= 0 ? date + time : date - time;
}

void DecodeDateTime(double days, int& year, int& month, int& day, int& hour, int& minute, int& second, int& ms) {
  double whole = std::trunc(days);
  long long msOfDay = std::llround(std::fabs(days - whole) * 86400000.0);
  // Rounding to milliseconds can fill the day: 0.9999999999 gives 86400000. The carry keeps the
  // hour from coming out as 24.
  if (msOfDay >= 86400000) {
    msOfDay -= 86400000;
    whole += days >= 0 ? 1 : -1;
  }
  CivilFromDays(static_cast<long long>(whole) + kEpoch, year, month, day);
  hour = static_cast<int>(msOfDay / 3600000);
  minute = static_cast<int>(msOfDay / 60000 % 60);
  second = static_cast<int>(msOfDay / 1000 % 60);
  ms = static_cast<int>(msOfDay % 1000);
}

std::string DateText(double days) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(days, y, mo, d, h, mi, s, ms);
  char buf[32];
  FormatC(buf, sizeof buf, "%02d/%02d/%04d", mo, d, y);
  return buf;
}

// Milliseconds are dropped, not rounded, so 12:00:59.999 prints as 12:00:59.
std::string TimeText(double days) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(days, y, mo, d, h, mi, s, ms);
  char buf[32];
  FormatC(buf, sizeof buf, "%02d:%02d:%02d", h, mi, s);
  return buf;
}

std::string DateTimeText(double days) { return DateText(days) + " " + TimeText(days); }

namespace {

// Digits from `i` on, at least one and at most `maxDigits`.
bool ReadNumberField(const std::string& s, size_t& i, size_t maxDigits, int& value) {
  size_t start = i;
  value = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < maxDigits) value = value * 10 + (s[i++] - '0');
  return i > start && (i == s.size() || s[i] < '0' || s[i] > '9');
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

}  // namespace

bool ReadDateTimeText(const std::string& text, int currentYear, double& days) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  const std::string s = text.substr(b, e - b);
  size_t i = 0;
  int month = 0, day = 0, year = 0;
  if (!ReadNumberField(s, i, 2, month) || i >= s.size() || s[i++] != '/') return false;
  if (!ReadNumberField(s, i, 2, day) || i >= s.size() || s[i++] != '/') return false;
  size_t yearStart = i;
  if (!ReadNumberField(s, i, 4, year)) return false;
  // The number of digits decides, not the value: "0024" stays year 24. With currentYear 2024 the
  // base is 1974, so "74" gives 1974, while "73" gives 1973, below the base, and becomes 2073.
  if (i - yearStart <= 2) {
    const int base = currentYear - 50;
    year += base / 100 * 100;
    if (year < base) year += 100;
  }
  // The month is tested before DaysInMonth, which uses it as a table index.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  int hour = 0, minute = 0, second = 0;
  if (i < s.size()) {
    if (s[i] != ' ') return false;
    while (i < s.size() && s[i] == ' ') ++i;
    if (!ReadNumberField(s, i, 2, hour) || i >= s.size() || s[i++] != ':') return false;
    if (!ReadNumberField(s, i, 2, minute)) return false;
    if (i < s.size()) {
      if (s[i++] != ':' || !ReadNumberField(s, i, 2, second)) return false;
    }
    if (i != s.size() || hour > 23 || minute > 59 || second > 59) return false;
  }
  // `days` is written only here, so a rejected text leaves it unchanged.
  days = EncodeDateTime(year, month, day, hour, minute, second, 0);
  return true;
}

// Turns the fraction forward: -1.25 (06:00) becomes -0.75 and -1.75 (18:00) becomes -0.25, so the
// later time is the larger number.
double ChronologicalDays(double days) {
  double whole = std::trunc(days);
  return whole + std::fabs(days - whole);
}

}  // namespace ky
