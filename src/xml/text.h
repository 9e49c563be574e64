// Small text helpers of the XML layer: ASCII case folding, trimming and the number
// conversions used by property values. None of them depends on the C locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ky::xmltext {

std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);  // ky::SameText (sys/paths.h): ASCII case ignored
int CompareText(std::string_view a, std::string_view b); // <0, 0, >0 ignoring ASCII case

// Removes leading and trailing characters with codes up to 32 (spaces and control characters).
std::string Trim(std::string_view s);
std::string TrimRight(std::string_view s);
bool IsBlank(std::string_view s);  // true when Trim(s) is empty

// Whole-text decimal integer with an optional sign; false when the text is not one or overflows.
bool TryStrToInt32(std::string_view s, std::int32_t& out);
std::int32_t StrToInt32Def(std::string_view s, std::int32_t def);

// Decimal number with "." as separator and an optional exponent; false when invalid.
bool TryStrToFloat(std::string_view s, double& out);

// General number format: at most 15 significant digits, fixed notation when the exponent is
// in [-5, 14], otherwise "d.dddE[-]x"; the separator is always ".".
std::string FloatToStr(double v);

}  // namespace ky::xmltext
