// Main database fuzz target: any text either fails to parse (TXMLParserError) or loads into
// the project model; the saved form must reach a fixed point (from the second save on, loading and
// saving gives the same text), and reading every variable and checking every top-level condition
// ends with a value or an exception of the engine, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "expr/ky_evaluator.h"
#include "model/access.h"
#include "model/condition.h"
#include "model/database.h"
#include "sys/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ky;
  const std::string text(reinterpret_cast<const char*>(data), size);
  static TkyEvaluator evaluator;
  auto db = TkyMainDatabase::Create();
  try {
    db->LoadFromString(text, "kyproject");
  } catch (const Exception&) {
    return 0;
  }
  // The first save may still drop empty leftovers of the input (a list that held only
  // comments under unknown elements is written once as an empty element); from then on the
  // text is stable.
  auto again = TkyMainDatabase::Create();
  again->LoadFromString(db->SaveToString("kyproject"), "kyproject");
  const std::string saved = again->SaveToString("kyproject");
  auto third = TkyMainDatabase::Create();
  third->LoadFromString(saved, "kyproject");
  if (third->SaveToString("kyproject") != saved) std::abort();

  db->SetEvaluator(&evaluator);
  db->ConditionsEnabled = true;
  for (int i = 0; i < db->Variables->Count(); ++i) {
    try {
      GetVariable(db.get(), db->Variables->Item(i)->Name, "");
    } catch (const Exception&) {
    }
  }
  for (int i = 0; i < db->Features->Count(); ++i) {
    try {
      CheckCondition(*db->Features->Item(i));
    } catch (const Exception&) {
    }
  }
  return 0;
}
