// Numbers carried as text: reading decimal numbers and writing them back in general format.
#pragma once

#include <string>
#include <string_view>

namespace ky {

enum class TNumberRead {
  Number,     // a decimal number; the value is set
  NotNumber,  // not a number at all; the value is 0
  Overflow,   // a decimal number too large for a double; the value is 0
};

// Reads a decimal number with "." as the separator: optional spaces around it, an optional
// sign, digits with an optional fraction (at least one digit), an optional exponent
// ("e" or "E", optional sign, digits). Never depends on the locale.
TNumberRead ReadNumber(std::string_view text, double& value);

// The double nearest to `text`, a decimal number without sign or spaces (digits with an
// optional fraction and an optional exponent) that the caller has checked. False when it is
// out of range: it overflows, or a value that is not zero would become zero.
bool DecimalToDouble(std::string_view text, double& value);

// General format with at most 15 significant digits and "." as the separator: fixed notation
// (no decimal point for whole numbers) when 1E-5 <= |value| < 1E15, otherwise the exponent
// form "1.5E20" / "1E-7". Negative zero is written "0". The value must be finite.
std::string FormatNumber(double value);

}  // namespace ky
