// The engine's evaluator: the operators of the setup language, operand substitution and the
// function registry. The engine keeps one instance for its whole run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "expr/context.h"
#include "expr/evaluate.h"
#include "expr/evaluator.h"

namespace ky {

// The record of one evaluation.
struct TkyEvalContext : TztContext {
  TkyContext* Database = nullptr;   // the main database or package the expression belongs to
  int32_t PluginContext = 0;        // the plug-in on whose behalf texts are substituted (0: none)
  bool SubstituteOperands = false;  // every operand is passed through ParseTextDefault
  int32_t Extra = 0;                // handed on to functions implemented by plug-ins
};

// Computes a function that a plug-in registered (no handler of its own); the engine's plug-in
// host sends it to the owner plug-in.
using TkyPluginFunctionCaller =
    std::function<void(const TztFunction& function, const std::vector<std::string>& arguments,
                       TkyEvalContext& context, std::string& result)>;

class TkyEvaluator : public TztEvaluator {
public:
  // Operator indexes, in registration order; ApplyOperator dispatches on them (TztOperator::Code).
  enum : int32_t {
    opAssign, opAdd, opSubtract, opMultiply, opDivide, opConcat, opEqual, opNotEqual,
    opAnd, opOr, opNot, opLess, opGreater, opLessEqual, opGreaterEqual, opIn,
  };

  // Adds "%", ".", "[" and "]" to the operand characters (so %Name%, [Text.Key] and 1.5 are
  // single operands), takes "%" out of the symbol operators and registers the sixteen
  // operators. The built-in function library registers itself on top.
  TkyEvaluator();

  // Adds a function without handler, owned by `owner`, unless FindFunction(name, paramCount)
  // already finds one. Answers the new function's ID, or -1 when nothing was added.
  int32_t RegisterFunction(uint32_t owner, const std::string& name, int32_t paramCount);

  // With the context's substitution switch on, the token becomes its ParseTextDefault in the
  // context's database or package and plug-in context. Always true.
  bool ResolveOperand(std::string& token, TztContext& context) override;
  void ApplyOperator(const TztOperator& op, bool binary, std::string& result, TztContext& context,
                     const std::string& right, const std::string& left) override;
  void CallFunction(const TztFunction& function, const std::vector<std::string>& arguments,
                    std::string& result, TztContext& context) override;

  // Set by the plug-in host; without it a call of a plug-in function is an error.
  TkyPluginFunctionCaller PluginFunctionCaller;

  // Set by the Windows side: shows an evaluation error to the user (see GuardEvaluation).
  TkyErrorReporter ErrorReporter;

  // The evaluation record of a TkyEvaluator call; anything else is a programming error.
  static TkyEvalContext& ContextOf(TztContext& context);
};

}  // namespace ky
