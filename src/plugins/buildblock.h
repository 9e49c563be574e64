// Building a parameter block from a list of values of mixed kinds, the way the engine builds
// the blocks of the events it sends: BuildBlock(host.Blocks(), {"C:\\App\\a.dll", 1024, true}).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "plugins/msgparams.h"

namespace ky {

// A date and time as a day count since 30 December 1899, the fraction being the time of day.
struct TkyDateTime {
  double Days = 0;
};

// One value handed to BuildBlock.
class TkyBlockValue {
public:
  enum class Kind { Integer, Boolean, String, Float, DateTime, Unsupported };

  TkyBlockValue(bool v) : kind_(Kind::Boolean), int_(v ? 1 : 0) {}
  TkyBlockValue(char c) : kind_(Kind::String), str_(1, c) {}
  TkyBlockValue(const char* s) : kind_(Kind::String), str_(s ? s : "") {}
  TkyBlockValue(std::string s) : kind_(Kind::String), str_(std::move(s)) {}
  TkyBlockValue(std::string_view s) : kind_(Kind::String), str_(s) {}
  TkyBlockValue(double d) : kind_(Kind::Float), float_(d) {}
  TkyBlockValue(TkyDateTime t) : kind_(Kind::DateTime), float_(t.Days) {}
  // Integers of up to 32 bits become integer parameters; wider ones are not a parameter type.
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                             !std::is_same_v<T, char>, int> = 0>
  TkyBlockValue(T v) {
    if constexpr (sizeof(T) <= 4) {  // an unsigned 32-bit value keeps its 32 bits
      kind_ = Kind::Integer;
      int_ = static_cast<int32_t>(v);
    } else {
      kind_ = Kind::Unsupported;
    }
  }

  Kind kind() const { return kind_; }
  int32_t integer() const { return int_; }
  const std::string& text() const { return str_; }
  double number() const { return float_; }

private:
  Kind kind_ = Kind::Unsupported;
  int32_t int_ = 0;
  std::string str_;
  double float_ = 0;
};

// General number format with at most 15 significant digits ("2.5", "1E20", "45000.25").
std::string FormatFloat(double value, char decimalSeparator);
// "mm/dd/yyyy hh:mm:ss".
std::string FormatDateTime(TkyDateTime value);

// The decimal separator of the system locale used for floating-point values; '.' until the
// driver sets it.
void SetBlockDecimalSeparator(char separator);
char BlockDecimalSeparator();

// Creates a block holding the values in order and returns its handle. An unsupported value
// throws ky::Exception("Wrong parameter type.") before any block is created.
int32_t BuildBlock(TkyMessageParamsBlocks& store, std::initializer_list<TkyBlockValue> values);

}  // namespace ky
