/*
 * Folds case, trims and converts numbers for XML text without consulting the C locale. Folding
 * touches only A to Z, so other bytes pass unchanged. The TryStr functions check the whole text
 * and write their output only on success, leaving the caller's value alone on failure.
 */
#include "xml/text.h"

#include "sys/numbers.h"
#include "sys/paths.h"

#include <cmath>
#include <cstdlib>

namespace ky::xmltext {

namespace {
inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
// Without the unsigned cast, bytes from 128 up could be negative and would be trimmed as control
// characters.
inline bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Lower(c);
  return r;
}

bool SameText(std::string_view a, std::string_view b) { return ky::SameText(a, b); }

// Compares bytes as unsigned after folding to lower case, so "_" (95) sorts before "A" (taken as
// 97). When one text is a prefix of the other, the shorter comes first.
int CompareText(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(Lower(a[i]));
    unsigned char y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsTrimmed(s[b])) ++b;
  while (e > b && IsTrimmed(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsTrimmed(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

bool IsBlank(std::string_view s) {
  for (char c : s)
    if (!IsTrimmed(c)) return false;
  return true;
}

bool TryStrToInt32(std::string_view s, std::int32_t& out) {
  if (s.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return false;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Checked after each digit, so a long digit string cannot overflow the 64-bit sum. The bound
    // lets 2147483648 through because it is valid with a minus sign; the range test below rejects
    // it without one.
    if (v > 2147483648LL) return false;
  }
  if (neg) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

std::int32_t StrToInt32Def(std::string_view s, std::int32_t def) {
  std::int32_t v;
  // v has no initial value and is read only when the conversion succeeded.
  return TryStrToInt32(s, v) ? v : def;
}

bool TryStrToFloat(std::string_view s, double& out) {
  // Accept: [sign] digits [. digits] [(e|E) [sign] digits], at least one mantissa digit.
  size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // Digits on both sides of the point count together: "5." and ".5" pass, while "." and an empty
  // text fail.
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t ed = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++ed;
    if (ed == 0) return false;
  }
  // Leftover characters, including trailing spaces, make the text invalid.
  if (i != n) return false;
  std::string_view body = s;
  bool neg = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  double v = 0;
  // Out-of-range values (overflow and underflow) count as invalid text.
  if (!DecimalToDouble(body, v)) return false;
  out = neg ? -v : v;
  return true;
}

std::string FloatToStr(double v) { return FormatNumber(v); }

}  // namespace ky::xmltext
