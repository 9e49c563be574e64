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

}  // namespace ky
