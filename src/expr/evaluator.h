// The generic expression evaluator: character classes, an operator table with priorities,
// a function table and a one-pass parser over string values.
//
// Every value is a string. An expression is parsed and evaluated in one pass from left to
// right; at most three operands and two operators wait at a time (Left LeftOp Middle RightOp
// Right), so a third operator is combined as soon as the next operand arrives. Owners derive
// from TztEvaluator, register their operators and functions and give them their meaning in
// ApplyOperator and CallFunction.
#pragma once

#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "sys/errors.h"

namespace ky {

// Raised for malformed expressions (with the expression and the 1-based position in the
// message) and for evaluation errors of operators (division by zero, overflow).
class TztEvaluatorError : public Exception {
public:
  // A parser error: the message reads "<reason>\r\n\r\nExpression: <expression>\r\nPosition: <n>".
  TztEvaluatorError(const std::string& reason, const std::string& expression, int32_t position);
  // An evaluation error without a position.
  explicit TztEvaluatorError(const std::string& message);

  const std::string& Reason() const { return reason_; }
  // 1-based position of a parser error; 0 when the error has none.
  int32_t Position() const { return position_; }

private:
  std::string reason_;
  int32_t position_ = 0;
};

// The record the caller passes through every call of an evaluation. Owners derive their own.
struct TztContext {
  virtual ~TztContext() = default;
};

class TztEvaluator;
struct TztOperator;
struct TztFunction;

// Applies an operator instead of the evaluator's ApplyOperator. For a prefix use `binary` is
// false and `left` is empty.
using TztOperatorHandler =
    std::function<void(TztEvaluator& evaluator, const TztOperator& op, bool binary, std::string& result,
                       TztContext& context, const std::string& right, const std::string& left)>;

// Computes a function's result (which starts empty) from its evaluated arguments.
using TztFunctionHandler = std::function<void(TztEvaluator& evaluator, const TztFunction& function,
                                              const std::vector<std::string>& arguments,
                                              TztContext& context, std::string& result)>;

enum : uint8_t {
  ofUnary = 1,     // may be used as a prefix operator
  ofBinary = 2,    // may be used between two operands
  ofTakesRest = 4, // its right operand is the whole rest of the current expression
};

struct TztOperator {
  std::string Name;  // symbol or word; looked up without regard to case
  uint8_t Flags = 0;
  int32_t Priority = 0;  // higher binds tighter
  TztOperatorHandler Handler;  // when set, used instead of ApplyOperator
  int32_t Code = 0;  // free value for the owner
};

struct TztFunction {
  std::string Name;  // one name, or alternative names separated by ","
  int32_t ParamCount = 0;  // -1: any number of arguments
  TztFunctionHandler Handler;  // none for functions implemented by a plug-in
  // The stable number of the plug-in that registered the function (0: none). A number, not an
  // address: a later plug-in may live where an unloaded one was.
  uint32_t Owner = 0;
  int32_t ID = 0;  // index in the function table

  // True when one of the alternative names equals `name` without regard to case.
  bool HasName(const std::string& name) const;
};

// The tables only grow; items keep their addresses (a plug-in may register a function while
// an expression that uses another one is being evaluated).
class TztOperatorList {
public:
  const TztOperator* Find(const std::string& name) const;
  const TztOperator& Add(TztOperator op);
  size_t Count() const { return items_.size(); }
  const TztOperator& operator[](size_t index) const { return items_[index]; }

private:
  std::deque<TztOperator> items_;
};

class TztFunctionList {
public:
  // The first function one of whose names equals `name` and whose ParamCount is -1 or
  // `count`; a `count` of -1 accepts any ParamCount.
  const TztFunction* Find(const std::string& name, int32_t count) const;
  const TztFunction& Add(TztFunction function);  // sets the ID
  size_t Count() const { return items_.size(); }
  const TztFunction& operator[](size_t index) const { return items_[index]; }

private:
  std::deque<TztFunction> items_;
};

using TztCharSet = std::bitset<256>;

inline bool InSet(const TztCharSet& set, char c) { return set[static_cast<unsigned char>(c)]; }
void AddChars(TztCharSet& set, const char* chars);
void AddCharRange(TztCharSet& set, char first, char last);

class TztEvaluator {
public:
  // Creates both tables and the four character classes of the generic evaluator.
  TztEvaluator();
  virtual ~TztEvaluator() = default;
  TztEvaluator(const TztEvaluator&) = delete;
  TztEvaluator& operator=(const TztEvaluator&) = delete;

  // Trims the expression and evaluates it; an empty expression gives an empty result.
  // Malformed input raises TztEvaluatorError; errors of operators and functions pass.
  void Evaluate(const std::string& expression, TztContext& context, std::string& result);

  const TztOperator* FindOperator(const std::string& name) const { return Operators.Find(name); }
  const TztFunction* FindFunction(const std::string& name, int32_t count) const {
    return Functions.Find(name, count);
  }
  const TztOperator& AddOperator(const std::string& name, uint8_t flags, int32_t priority,
                                 TztOperatorHandler handler = {}, int32_t code = 0);
  const TztFunction& AddFunction(const std::string& name, int32_t paramCount,
                                 TztFunctionHandler handler = {}, uint32_t owner = 0);

  // May rewrite the operand; false rejects it ("Cannot parse identifier."). The generic
  // evaluator keeps it.
  virtual bool ResolveOperand(std::string& token, TztContext& context);
  virtual void ApplyOperator(const TztOperator& op, bool binary, std::string& result,
                             TztContext& context, const std::string& right, const std::string& left) = 0;
  virtual void CallFunction(const TztFunction& function, const std::vector<std::string>& arguments,
                            std::string& result, TztContext& context) = 0;

  TztOperatorList Operators;
  TztFunctionList Functions;
  TztCharSet OperandChars;
  TztCharSet SymbolOperatorChars;
  TztCharSet WordOperatorChars;
  TztCharSet QuoteChars;

  // Nested parses (parentheses, argument lists, rest operands, and evaluations started again
  // from inside an evaluation) deeper than this raise "Expression is nested too deeply.".
  static constexpr int32_t kMaxNesting = 200;

private:
  friend class TztParser;
  int32_t nesting_ = 0;  // active nested parses of this evaluator, re-entrant evaluations included
};

}  // namespace ky
