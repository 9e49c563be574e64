#include "sys/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>


namespace ky {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A non-negative integer of any size for the exact decimal digits of a double: 32-bit
// limbs, least significant first, no leading zero limbs.
class TBigNumber {
public:
  explicit TBigNumber(uint64_t v) {
    while (v) {
      limbs_.push_back(uint32_t(v));
      v >>= 32;
    }
  }
  void Multiply(uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& limb : limbs_) {
      carry += uint64_t(limb) * factor;
      limb = uint32_t(carry);
      carry >>= 32;
    }
    if (carry) limbs_.push_back(uint32_t(carry));
  }
  void MultiplyByPowerOfTen(int power) {
    for (; power >= 9; power -= 9) Multiply(1000000000u);
    static const uint32_t kSmall[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (power > 0) Multiply(kSmall[power]);
  }
  void ShiftLeft(int bits) {
    if (limbs_.empty()) return;
    limbs_.insert(limbs_.begin(), size_t(bits / 32), 0u);
    bits %= 32;
    if (bits == 0) return;
    uint32_t carry = 0;
    for (uint32_t& limb : limbs_) {
      const uint32_t next = limb >> (32 - bits);
      limb = (limb << bits) | carry;
      carry = next;
    }
    if (carry) limbs_.push_back(carry);
  }
  // -1, 0 or 1 as this is below, equal to or above `other`.
  int Compare(const TBigNumber& other) const {
    if (limbs_.size() != other.limbs_.size()) return limbs_.size() < other.limbs_.size() ? -1 : 1;
    for (size_t i = limbs_.size(); i-- > 0;)
      if (limbs_[i] != other.limbs_[i]) return limbs_[i] < other.limbs_[i] ? -1 : 1;
    return 0;
  }
  // this -= other, for other <= this.
  void Subtract(const TBigNumber& other) {
    int64_t borrow = 0;
    for (size_t i = 0; i < limbs_.size(); ++i) {
      int64_t d = int64_t(limbs_[i]) - borrow - (i < other.limbs_.size() ? int64_t(other.limbs_[i]) : 0);
      borrow = d < 0;
      limbs_[i] = uint32_t(d + (borrow << 32));
    }
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

private:
  std::vector<uint32_t> limbs_;
};

// The first fifteen significant decimal digits of a positive finite value, rounded to the
// nearest (an exact half to the even digit), and the power of ten of the first digit. The
// value is taken exactly (numerator and denominator as integers), whatever the C library.
std::string FifteenDigits(double value, int& exponent) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = int((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
  if (biased) mantissa |= uint64_t(1) << 52;
  const int binary = (biased ? biased : 1) - 1075;
  TBigNumber num(mantissa), den(1);
  if (binary >= 0)
    num.ShiftLeft(binary);
  else
    den.ShiftLeft(-binary);
  // num / den in [1, 10) times 10^exponent; the estimate is corrected by at most a step.
  exponent = int(std::floor(std::log10(value)));
  if (exponent >= 0)
    den.MultiplyByPowerOfTen(exponent);
  else
    num.MultiplyByPowerOfTen(-exponent);
  for (;;) {
    TBigNumber tenfold = den;
    tenfold.Multiply(10);
    if (num.Compare(tenfold) < 0) break;
    den = tenfold;
    ++exponent;
  }
  while (num.Compare(den) < 0) {
    num.Multiply(10);
    --exponent;
  }
  std::string digits;
  for (int i = 0; i < 15; ++i) {
    if (i) num.Multiply(10);
    char digit = '0';
    while (num.Compare(den) >= 0) {
      num.Subtract(den);
      ++digit;
    }
    digits += digit;
  }
  // The rest against half a unit of the last digit.
  num.Multiply(2);
  const int half = num.Compare(den);
  if (half > 0 || (half == 0 && (digits.back() - '0') % 2 == 1)) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i > 0) {
      ++digits[i - 1];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    }
  }
  return digits;
}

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
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF";
  std::string out;
  if (value < 0) {
    out += '-';
    value = -value;
  }
  // 15 significant digits: one before the point, 14 after, correctly rounded.
  int exponent = 0;
  std::string digits = FifteenDigits(value, exponent);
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
