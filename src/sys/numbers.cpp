#include "sys/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ky {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool DecimalToDouble(std::string_view text, double& value) {
  // The C library's conversion (correctly rounded, and "." whatever the locale: the programs
  // never change the C locale).
  std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(copy.c_str(), &end);
  const bool underflowToZero = v == 0 && errno == ERANGE;
  if (end != copy.c_str() + copy.size() || std::isinf(v) || underflowToZero) return false;
  value = v;
  return true;
}

TNumberRead ReadNumber(std::string_view text, double& value) {
  value = 0;
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  std::string_view s = text.substr(b, e - b);

  // Validate the whole text first: the conversion alone would accept a prefix.
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  size_t mantissa = i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return TNumberRead::NotNumber;
  size_t mantissaEnd = i;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      expNegative = s[i] == '-';
      ++i;
    }
    if (i >= s.size() || !IsDigit(s[i])) return TNumberRead::NotNumber;
    while (i < s.size() && IsDigit(s[i])) {
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
      ++i;
    }
    if (expNegative) exponent = -exponent;
  }
  if (i != s.size()) return TNumberRead::NotNumber;

  // The conversion gets the text without its sign.
  const char* first = s.data() + mantissa;
  const char* last = s.data() + s.size();
  double parsed = 0;
  if (!DecimalToDouble(std::string_view(first, size_t(last - first)), parsed)) {
    // Out of range either way: find the decimal magnitude to tell overflow from underflow.
    long magnitude = 0;
    size_t j = mantissa;
    bool seenNonZero = false;
    long zerosAfterPoint = 0;
    for (; j < mantissaEnd && s[j] != '.'; ++j) {
      if (s[j] != '0') seenNonZero = true;
      if (seenNonZero) ++magnitude;
    }
    if (!seenNonZero && j < mantissaEnd) {
      for (++j; j < mantissaEnd && s[j] == '0'; ++j) ++zerosAfterPoint;
      magnitude = -zerosAfterPoint;
    }
    if (magnitude + exponent > 0) return TNumberRead::Overflow;
    value = 0;
    return TNumberRead::Number;
  }
  value = negative ? -parsed : parsed;
  return TNumberRead::Number;
}

std::string FormatNumber(double value) {
  if (value == 0) return "0";
  char buf[64];
  // 15 significant digits: one before the point, 14 after, correctly rounded (the C
  // library's conversion; the run-time's own shortest-form tables cost 180 KB).
  int n = std::snprintf(buf, sizeof buf, "%.14e", value);
  if (n < 0 || size_t(n) >= sizeof buf) n = 0;
  std::string_view s(buf, size_t(n));
  std::string out;
  size_t i = 0;
  if (s[i] == '-') {
    out += '-';
    ++i;
  }
  std::string digits;
  for (; i < s.size() && s[i] != 'e'; ++i) {
    if (s[i] != '.') digits += s[i];
  }
  int exponent = std::atoi(std::string(s.substr(i + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  if (exponent < -5 || exponent >= 15) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1, std::string::npos);
    }
    out += 'E';
    out += std::to_string(exponent);
    return out;
  }
  if (exponent >= 0) {
    size_t intLen = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= intLen) {
      out += digits;
      out.append(intLen - digits.size(), '0');
    } else {
      out.append(digits, 0, intLen);
      out += '.';
      out.append(digits, intLen, std::string::npos);
    }
    return out;
  }
  out += "0.";
  out.append(static_cast<size_t>(-exponent - 1), '0');
  out += digits;
  return out;
}

}  // namespace ky
