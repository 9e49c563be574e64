// One call of a built-in function: its evaluated arguments, the evaluation record and the
// result text, with the argument conventions every function shares.
//
// Arguments are texts. One used as a number is read as a whole decimal 32-bit integer, or
// gives the function's default; one used as a Boolean is true exactly when its first
// character is "1". Boolean results are "1" or "0", integer results decimal texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "expr/ky_evaluator.h"

namespace ky {

class TkyMainDatabase;
class TPluginHost;
struct TkyBuiltinServices;

struct TkyCall {
  TkyEvaluator& Evaluator;
  const std::vector<std::string>& Args;
  TkyEvalContext& Context;
  std::string& Result;
  const TkyBuiltinServices& Services;

  // The argument at `index`; empty when there are fewer.
  const std::string& Text(size_t index) const;
  int32_t Int(size_t index, int32_t defaultValue = 0) const;
  bool Bool(size_t index) const;

  void SetBool(bool value) { Result = value ? "1" : "0"; }
  void SetInt(int64_t value) { Result = std::to_string(value); }

  // The variable named by an argument, in the context's database or package, plug-in
  // context 0, empty default; and its change.
  std::string Variable(const std::string& name) const;
  void SetVariable(const std::string& name, const std::string& value) const;

  // The main database of the context; none when the expression belongs to none.
  TkyMainDatabase* MainDatabase() const;
  // The engine's plug-in host; raises "The plug-in host is not connected." without one.
  TPluginHost& Host() const;
};

using TkyBuiltinHandler = void (*)(TkyCall& call);

}  // namespace ky
