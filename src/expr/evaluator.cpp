/*
 * Holds the evaluator's tables: operators, functions and the character sets for operands,
 * operators and quotes. The constructor fills only the character sets; operators and functions
 * arrive through AddOperator and AddFunction. Both look-ups scan in the order of adding and return
 * the first match, or null.
 */
#include "expr/evaluator.h"

#include "expr/text.h"

namespace ky {

TztEvaluatorError::TztEvaluatorError(const std::string& reason, const std::string& expression,
                                     int32_t position)
    : Exception(reason + "\r\n\r\nExpression: " + expression + "\r\nPosition: " + std::to_string(position)),
      reason_(reason),
      position_(position) {}

TztEvaluatorError::TztEvaluatorError(const std::string& message) : Exception(message), reason_(message) {}

// Name may list several aliases separated by commas. For "if, iif" the first pass compares "if",
// the second starts at 3, trims the blank and compares "iif"; start then becomes 8, past the size
// of 7, and the loop ends. Empty entries are skipped, so an empty name never matches.
bool TztFunction::HasName(const std::string& name) const {
  size_t start = 0;
  while (start <= Name.size()) {
    size_t comma = Name.find(',', start);
    if (comma == std::string::npos) comma = Name.size();
    size_t b = start, e = comma;
    while (b < e && Name[b] == ' ') ++b;
    while (e > b && Name[e - 1] == ' ') --e;
    if (e > b && SameText(std::string_view(Name).substr(b, e - b), name)) return true;
    start = comma + 1;
  }
  return false;
}

const TztOperator* TztOperatorList::Find(const std::string& name) const {
  for (const TztOperator& op : items_) {
    if (SameText(op.Name, name)) return &op;
  }
  return nullptr;
}

const TztOperator& TztOperatorList::Add(TztOperator op) {
  items_.push_back(std::move(op));
  return items_.back();
}

// A count of -1 on either side fits everything: a call with 2 arguments passes over a function
// declared with 3 but accepts one declared with -1. An earlier -1 entry therefore hides a later
// exact one of the same name.
const TztFunction* TztFunctionList::Find(const std::string& name, int32_t count) const {
  for (const TztFunction& f : items_) {
    if ((count == -1 || f.ParamCount == -1 || f.ParamCount == count) && f.HasName(name)) return &f;
  }
  return nullptr;
}

const TztFunction& TztFunctionList::Add(TztFunction function) {
  // The ID is the position in the list, taken before the function is appended; an ID set by the
  // caller is overwritten.
  function.ID = static_cast<int32_t>(items_.size());
  items_.push_back(std::move(function));
  return items_.back();
}

void AddChars(TztCharSet& set, const char* chars) {
  // Without the cast a char above 127 could be negative and become a huge index, for which set
  // throws.
  for (; *chars; ++chars) set.set(static_cast<unsigned char>(*chars));
}

void AddCharRange(TztCharSet& set, char first, char last) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never pass a last
  // of 255.
  for (int c = static_cast<unsigned char>(first); c <= static_cast<unsigned char>(last); ++c) set.set(c);
}

TztEvaluator::TztEvaluator() {
  AddCharRange(OperandChars, '0', '9');
  AddCharRange(OperandChars, 'A', 'Z');
  AddCharRange(OperandChars, 'a', 'z');
  AddChars(OperandChars, "_");
  AddChars(SymbolOperatorChars, "!#$%&*+-/:<=>?@\\^|~");
  AddCharRange(WordOperatorChars, 'A', 'Z');
  AddCharRange(WordOperatorChars, 'a', 'z');
  AddChars(QuoteChars, "\"'");
}

const TztOperator& TztEvaluator::AddOperator(const std::string& name, uint8_t flags, int32_t priority,
                                             TztOperatorHandler handler, int32_t code) {
  TztOperator op;
  op.Name = name;
  op.Flags = flags;
  op.Priority = priority;
  op.Handler = std::move(handler);
  op.Code = code;
  return Operators.Add(std::move(op));
}

const TztFunction& TztEvaluator::AddFunction(const std::string& name, int32_t paramCount,
                                             TztFunctionHandler handler, uint32_t owner) {
  TztFunction f;
  f.Name = name;
  f.ParamCount = paramCount;
  f.Handler = std::move(handler);
  f.Owner = owner;
  return Functions.Add(std::move(f));
}

// Accepts the token unchanged and does not consult the context.
bool TztEvaluator::ResolveOperand(std::string& token, TztContext& context) { return true; }

}  // namespace ky
