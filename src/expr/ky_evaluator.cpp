/*
 * Gives the operators of TztEvaluator their meaning on strings: arithmetic and ordering convert
 * the texts to double, while equality, concatenation and list membership work on the text itself.
 * The constructor fills the operator table, and the parser then calls back into ResolveOperand,
 * ApplyOperator and CallFunction with operands it has already evaluated. The caller's context
 * record travels through these calls and supplies the database for assignments and substitution. A
 * function runs through its own handler or, without one, through PluginFunctionCaller, which has
 * to be set before such a call.
 */
#include "expr/ky_evaluator.h"

#include <cmath>

#include "sys/numbers.h"
#include "expr/substitute.h"
#include "expr/text.h"

namespace ky {

namespace {

// Overflow is the one read result that raises here; otherwise the calculation goes on with what
// ReadNumber left in value, which starts at 0.
double Number(const std::string& text) {
  double value = 0;
  if (ReadNumber(text, value) == TNumberRead::Overflow) throw TztEvaluatorError("Floating point overflow.");
  return value;
}

std::string NumberText(double value) {
  if (!std::isfinite(value)) throw TztEvaluatorError("Floating point overflow.");
  return FormatNumber(value);
}

// "1" when `left` equals one of the non-empty pieces of `list` split at "," (not trimmed).
bool InList(const std::string& left, const std::string& list) {
  // With "a,,b" the pieces are [0,1), the empty [2,2), which is skipped, and [3,4). An empty left
  // therefore matches nothing.
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    if (comma > start && SameText(std::string_view(list).substr(start, comma - start), left)) return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace

TkyEvaluator::TkyEvaluator() {
  AddChars(OperandChars, "%.[]");
  // The parser tests for symbol operators before it starts an operand, so with "%" in both classes
  // %Name% would be read as an operator.
  SymbolOperatorChars.reset(static_cast<unsigned char>('%'));

  struct Entry {
    const char* name;
    uint8_t flags;
    int32_t priority;
  };
  static const Entry kOperators[] = {
      {":=", ofBinary | ofTakesRest, 0},
      {"+", ofUnary | ofBinary, 4},
      {"-", ofUnary | ofBinary, 4},
      {"*", ofBinary, 5},
      {"/", ofBinary, 5},
      {"&", ofBinary, 4},
      {"=", ofBinary, 3},
      {"<>", ofBinary, 3},
      {"and", ofBinary, 2},
      {"or", ofBinary, 1},
      {"not", ofUnary, 6},
      {"<", ofBinary, 3},
      {">", ofBinary, 3},
      {"<=", ofBinary, 3},
      {">=", ofBinary, 3},
      {"in", ofBinary, 3},
  };
  int32_t index = 0;
  // The running index becomes Code, so the table must keep the order of the enum in the header; a
  // row inserted in one alone would shift the later operators to wrong cases.
  for (const Entry& e : kOperators) AddOperator(e.name, e.flags, e.priority, {}, index++);
}

int32_t TkyEvaluator::RegisterFunction(uint32_t owner, const std::string& name, int32_t paramCount) {
  // A paramCount of -1 collides with any function of that name, and an existing function that
  // takes any number of arguments blocks every fixed count.
  if (FindFunction(name, paramCount)) return -1;
  return AddFunction(name, paramCount, {}, owner).ID;
}

TkyEvalContext& TkyEvaluator::ContextOf(TztContext& context) {
  auto* ky = dynamic_cast<TkyEvalContext*>(&context);
  if (!ky) throw Exception("The expression was given a foreign evaluation context.");
  return *ky;
}

bool TkyEvaluator::ResolveOperand(std::string& token, TztContext& context) {
  TkyEvalContext& ctx = ContextOf(context);
  if (ctx.SubstituteOperands) token = ParseTextDefault(ctx.Database, ctx.PluginContext, token);
  return true;
}

void TkyEvaluator::ApplyOperator(const TztOperator& op, bool binary, std::string& result, TztContext& context,
                                 const std::string& right, const std::string& left) {
  switch (op.Code) {
    case opAssign: {
      TkyEvalContext& ctx = ContextOf(context);
      SetVariable(ctx.Database, left, right);
      result = right;
      break;
    }
    case opAdd:
      result = NumberText(binary ? Number(left) + Number(right) : Number(right));
      break;
    case opSubtract:
      result = NumberText(binary ? Number(left) - Number(right) : -Number(right));
      break;
    case opMultiply:
      result = NumberText(Number(left) * Number(right));
      break;
    case opDivide: {
      double divisor = Number(right);
      double dividend = Number(left);
      if (divisor == 0) throw TztEvaluatorError("Division by zero.");
      result = NumberText(dividend / divisor);
      break;
    }
    case opConcat:
      result = left + right;
      break;
    case opEqual:
      // Compares the text exactly, so "1.0" = "1" is false, although "1.0" <= "1" is true.
      result = BoolText(left == right);
      break;
    case opNotEqual:
      result = BoolText(left != right);
      break;
    case opAnd:
      // Both operands were evaluated before this call; the short circuit saves a text test, not a
      // function call in the right operand.
      result = BoolText(IsTrueText(left) && IsTrueText(right));
      break;
    case opOr:
      result = BoolText(IsTrueText(left) || IsTrueText(right));
      break;
    case opNot:
      result = BoolText(!IsTrueText(right));
      break;
    case opLess:
      result = BoolText(Number(left) < Number(right));
      break;
    case opGreater:
      result = BoolText(Number(left) > Number(right));
      break;
    case opLessEqual:
      result = BoolText(Number(left) <= Number(right));
      break;
    case opGreaterEqual:
      result = BoolText(Number(left) >= Number(right));
      break;
    case opIn:
      result = BoolText(InList(left, right));
      break;
    default:
      throw TztEvaluatorError("Unknown operator.");
  }
}

void TkyEvaluator::CallFunction(const TztFunction& function, const std::vector<std::string>& arguments,
                                std::string& result, TztContext& context) {
  if (function.Handler) {
    function.Handler(*this, function, arguments, context, result);
    return;
  }
  if (!PluginFunctionCaller) {
    throw TztEvaluatorError("The function \"" + function.Name + "\" is not available.");
  }
  PluginFunctionCaller(function, arguments, ContextOf(context), result);
}

}  // namespace ky
