/*
 * Packs values of mixed C++ types into a parameter block. Integers and booleans keep their own
 * kind, while floats and dates become text first. A float takes the process-wide separator in
 * force when its block is built, so a later change does not reach blocks already filled.
 */
#include "plugins/buildblock.h"

#include "sys/datetime.h"
#include "sys/numbers.h"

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
  std::string text = FormatNumber(value);
  // Only the point is exchanged: with ',' the text "2.5" becomes "2,5", while "1E20" stays as it
  // is.
  for (char& c : text)
    if (c == '.') c = decimalSeparator;
  return text;
}

std::string FormatDateTime(TkyDateTime value) { return DateTimeText(value.Days); }

int32_t BuildBlock(TkyMessageParamsBlocks& store, std::initializer_list<TkyBlockValue> values) {
  // Checked in a separate pass, because a throw halfway through filling would leave a block whose
  // handle no caller has.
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


}  // namespace ky
