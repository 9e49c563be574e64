// The date-and-time code behind unique file and folder names. Portable.
#pragma once

#include <string>

namespace ky {

struct LocalTime {
  int year, month, day;           // month 1..12, day 1..31
  int hour, minute, second, ms;   // ms 0..999
};

// Day of the year counting leap-year Februaries as 29 days (1 March of a leap year is 61).
int DayOfYear(int year, int month, int day);

// Base-32 digits "0".."9","A".."V", left-padded with "0" to at least minDigits.
std::string Base32(unsigned value, int minDigits);

// The eight-character code: the date (year mod 10 * 365 + year mod 10 div 4 + day of year)
// in at least three digits, then the time of day in hundredths in at least five digits.
std::string UniqueCode(const LocalTime& t);

// The code after `code` counted in its base-32 digits (all "V" wraps round to all "0"): within
// a day, the code of a hundredth of a second later. The digits other than "0".."9", "A".."V"
// are left as they are.
std::string NextUniqueCode(std::string code);

}  // namespace ky
