// The engine's date and time texts: always "mm/dd/yyyy" and "hh:mm:ss", whatever the user's
// locale says. Times travel as day counts (days since 30 December 1899, the fraction is the
// time of day). Portable.
#pragma once

#include <string>

namespace ky {

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms);
void DecodeDateTime(double days, int& year, int& month, int& day, int& hour, int& minute, int& second, int& ms);

std::string DateText(double days);      // "mm/dd/yyyy"
std::string TimeText(double days);      // "hh:mm:ss"
std::string DateTimeText(double days);  // "mm/dd/yyyy hh:mm:ss"

// Reads a date-time in the engine's format: month/day/year with "/", optionally followed by
// spaces and hours:minutes or hours:minutes:seconds; spaces around it are allowed. Month and
// day take one or two digits, the year one to four (one or two digits fall in the window of
// 50 years before and after `currentYear`). False when the text is no valid date-time.
bool ReadDateTimeText(const std::string& text, int currentYear, double& days);

// The position of a day count on the time line: day counts before 30 December 1899 carry the
// time of day as a positive fraction below a negative day, so they do not order as numbers.
double ChronologicalDays(double days);

}  // namespace ky
