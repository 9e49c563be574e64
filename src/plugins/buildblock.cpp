#include "plugins/buildblock.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sys/errors.h"

namespace ky {

namespace {

std::atomic<char> gDecimalSeparator{'.'};

}  // namespace

void SetBlockDecimalSeparator(char separator) { gDecimalSeparator = separator; }
char BlockDecimalSeparator() { return gDecimalSeparator; }

std::string FormatFloat(double value, char decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // 15 significant digits in scientific form: "d.dddddddddddddde[+-]xx".
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", value);
  std::string text = buf;
  bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  size_t e = text.find('e');
  int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent >= 15 || exponent < -4) {
    // Scientific: "1.5E20", "1E-5".
    out += digits[0];
    if (digits.size() > 1) {
      out += decimalSeparator;
      out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(exponent);
  } else if (exponent < 0) {
    out += '0';
    out += decimalSeparator;
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    size_t whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
    } else {
      out += digits.substr(0, whole);
      out += decimalSeparator;
      out += digits.substr(whole);
    }
  }
  return out;
}

std::string FormatDateTime(TkyDateTime value) {
  // Whole days count from 30 December 1899; the time is the fraction's magnitude (a negative
  // value is a date before the epoch with the time still counted forward).
  double days = std::trunc(value.Days);
  double fraction = std::fabs(value.Days - days);
  long long ms = std::llround(fraction * 86400000.0);
  if (ms >= 86400000LL) {  // rounding reached the next day
    ms -= 86400000LL;
    days += value.Days < 0 ? -1 : 1;
  }
  // Days since 1970-01-01 for the civil-date conversion.
  long long z = static_cast<long long>(days) - 25569 + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long long d = doy - (153 * mp + 2) / 5 + 1;
  long long m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  long long secs = ms / 1000;
  char buf[80];
  std::snprintf(buf, sizeof buf, "%02lld/%02lld/%04lld %02lld:%02lld:%02lld", m, d, y, secs / 3600,
                secs / 60 % 60, secs % 60);
  return buf;
}

int32_t BuildBlock(TkyMessageParamsBlocks& store, std::initializer_list<TkyBlockValue> values) {
  for (const TkyBlockValue& v : values)
    if (v.kind() == TkyBlockValue::Kind::Unsupported) throw Exception("Wrong parameter type.");
  int32_t block = store.CreateBlock();
  for (const TkyBlockValue& v : values) {
    switch (v.kind()) {
      case TkyBlockValue::Kind::Integer: store.AddInt(block, v.integer()); break;
      case TkyBlockValue::Kind::Boolean: store.AddBool(block, v.integer() != 0); break;
      case TkyBlockValue::Kind::String: store.AddStr(block, v.text()); break;
      case TkyBlockValue::Kind::Float: store.AddStr(block, FormatFloat(v.number(), BlockDecimalSeparator())); break;
      case TkyBlockValue::Kind::DateTime: store.AddStr(block, FormatDateTime(TkyDateTime{v.number()})); break;
      case TkyBlockValue::Kind::Unsupported: break;
    }
  }
  return block;
}

int32_t BuildBlock(std::initializer_list<TkyBlockValue> values) { return BuildBlock(ParamsBlocks(), values); }

}  // namespace ky
