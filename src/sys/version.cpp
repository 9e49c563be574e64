#include "sys/version.h"

#include <cstdio>

#include "sys/datetime.h"
#include "sys/cformat.h"

namespace ky {

// One signed decimal part; empty text, a lone sign, a foreign character or a value outside 32 bits
// gives 0.
static int32_t PartValue(const std::string& s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return 0;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    v = v * 10 + (s[i] - '0');
    // One above the largest int32_t is let through so that -2147483648 can be read. Stopping here
    // also keeps v from overflowing on long digit runs.
    if (v > 2147483648LL) return 0;
  }
  if (negative) v = -v;
  // The same magnitude without a minus sign does not fit.
  if (v > 2147483647LL) return 0;
  return static_cast<int32_t>(v);
}

PackedVersion ParseVersionText(const std::string& text) {
  uint32_t parts[4] = {0, 0, 0, 0};
  size_t start = 0;
  // A fifth part is ignored, and a trailing dot gives an empty part, read as 0.
  for (int i = 0; i < 4 && start <= text.size(); ++i) {
    size_t dot = text.find('.', start);
    std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    parts[i] = static_cast<uint32_t>(PartValue(part));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return PackVersion(parts[0], parts[1], parts[2], parts[3]);
}

PackedVersion PackVersion(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  PackedVersion v;
  // Unsigned arithmetic wraps instead of overflowing. A part above 65535 carries into the one
  // before: 1 and 70000 pack like 2 and 4464.
  v.High = static_cast<int32_t>(a * 65536u + b);
  v.Low = static_cast<int32_t>(c * 65536u + d);
  return v;
}

std::string VersionText(uint32_t ms, uint32_t ls) {
  char buf[64];
  FormatC(buf, sizeof buf, "%u.%u.%u.%u", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
  return buf;
}

int ComparePacked(const PackedVersion& a, const PackedVersion& b) {
  if (a.High != b.High) return a.High > b.High ? 1 : -1;
  if (a.Low != b.Low) return a.Low > b.Low ? 1 : -1;
  return 0;
}

int CompareVersionText(const std::string& a, const std::string& b) {
  return ComparePacked(ParseVersionText(a), ParseVersionText(b));
}

double DosDateTimeToDays(uint32_t dos) {
  const uint32_t date = dos >> 16, time = dos & 0xFFFF;
  // The date holds seven bits of years since 1980, four of month and five of day: 0x5821 is 1
  // January 2024. Seconds are stored halved, hence the doubling below.
  const int year = 1980 + static_cast<int>(date >> 9);
  const int month = static_cast<int>((date >> 5) & 15);
  const int day = static_cast<int>(date & 31);
  if (month < 1 || month > 12 || day < 1) return 0;
  // Rounded to a double here: on x87 an extended-precision result would compare unequal with
  // the same day count once stored.
  volatile double days = EncodeDateTime(year, month, day, static_cast<int>(time >> 11),
                                        static_cast<int>((time >> 5) & 63), static_cast<int>((time & 31) * 2), 0);
  return days;
}

}  // namespace ky
