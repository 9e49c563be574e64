// Version texts and time stamps of files. Portable.
#pragma once

#include <cstdint>
#include <string>

namespace ky {

// A version packed as two signed numbers: High = first * 65536 + second, Low = third * 65536
// + fourth (32-bit arithmetic).
struct PackedVersion {
  int32_t High = 0;
  int32_t Low = 0;
  bool operator==(const PackedVersion&) const = default;
};

// Cuts the text at "." into up to four decimal numbers (missing parts and non-numbers are 0).
PackedVersion ParseVersionText(const std::string& text);

// Packs four 16-bit parts.
PackedVersion PackVersion(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

// "a.b.c.d" from the version resource's two 32-bit halves.
std::string VersionText(uint32_t ms, uint32_t ls);

// 1 when a > b, -1 when a < b, else 0: High first, then Low, signed.
int ComparePacked(const PackedVersion& a, const PackedVersion& b);
int CompareVersionText(const std::string& a, const std::string& b);

// A DOS date-time (date in the high 16 bits, time in the low 16) as a day count (days since
// 30 December 1899, the fraction the time of day); 0 for an invalid date.
double DosDateTimeToDays(uint32_t dos);

}  // namespace ky
