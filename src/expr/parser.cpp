// The one-pass parser of TztEvaluator.
//
// The parser walks the expression once, character by character, with a state, the current
// token, a pending prefix operator and the slots Left LeftOp Middle RightOp Right. Operands
// are resolved, combined and passed to the operators as soon as they are complete. A nested
// parse (parentheses, an argument list, the rest operand of an operator such as ":=") runs
// the same loop recursively and shares the position counter.
#include <string>
#include <vector>

#include "expr/evaluator.h"

namespace ky {

namespace {

const char kWrongArity[] = "Wrong operator arity (for example binary operator is used as unary).";
const char kUnknownOperator[] = "Unknown operator.";
const char kUnknownFunction[] = "Unknown function.";
const char kExpressionExpected[] = "Expression expected.";
const char kCannotParse[] = "Cannot parse identifier.";
const char kWrongParamCount[] = "Wrong quantity of parameters in function.";
const char kOperatorExpected[] = "Operator expected.";
const char kParamsExpected[] = "Function parameters expected.";
const char kQuoteOutside[] =
    "You may not use the quotation mark symbols in an expression that is not enclosed by quotation marks itself.";
const char kClosingQuote[] = "Closing quotation mark is expected.";
const char kTooDeep[] = "Expression is nested too deeply.";

// Also cuts control characters such as tabs and line ends; positions in error messages count from
// the first character kept. The unsigned cast keeps bytes from 128 up from comparing as negative.
std::string TrimExpression(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace

// Runs one evaluation. Each nested Parse call has its own slots and state but moves the shared
// pos_, so the caller goes on where the nested call stopped. The expression is held by reference
// and must outlive the parser.
class TztParser {
public:
  TztParser(TztEvaluator& evaluator, const std::string& expression, TztContext& context)
      : ev_(evaluator), expr_(expression), ctx_(context), len_(static_cast<int32_t>(expression.size())) {}

  std::string Run() { return Parse(Kind::Top, false, std::string()); }

private:
  enum class Kind {
    Top,    // the whole expression; ")" ends it and the rest is ignored
    Paren,  // after "(": up to its ")" or the end of the text
    Args,   // the argument list of a function, after "("
    Rest,   // the rest operand of an operator: up to the end of the enclosing expression
  };
  enum class State { ExpectOperand, Operand, AfterOperand, Operator, AfterFunctionName };

  struct Slots {
    std::string left, middle, right;
    const TztOperator* leftOp = nullptr;
    const TztOperator* rightOp = nullptr;
    const TztOperator* prefix = nullptr;
  };

  // Counts the active nested parses of the evaluator, across re-entrant evaluations.
  class NestingGuard {
  public:
    // The count is restored on exceptions too; otherwise failed expressions would gradually use up
    // the limit of a long-lived evaluator.
    explicit NestingGuard(int32_t& counter) : counter_(counter) { ++counter_; }
    ~NestingGuard() { --counter_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

  private:
    int32_t& counter_;
  };

  [[noreturn]] void Fail(const char* reason) { throw TztEvaluatorError(reason, expr_, pos_); }

  char At(int32_t position) const { return expr_[static_cast<size_t>(position - 1)]; }

  std::string Apply(const TztOperator* op, bool binary, const std::string& right, const std::string& left) {
    // The arity is tested when the operator is applied, after its operand was read: "* 3" first
    // stores "*" as the prefix and then fails here.
    if (binary ? !(op->Flags & ofBinary) : !(op->Flags & ofUnary)) Fail(kWrongArity);
    std::string result;
    if (op->Handler) {
      op->Handler(ev_, *op, binary, result, ctx_, right, left);
    } else {
      ev_.ApplyOperator(*op, binary, result, ctx_, right, left);
    }
    return result;
  }

  // Stores a finished operand and combines what can be combined. For 1 + 2 * 3 the 3 arrives with
  // + and * waiting; 4 < 5, so middle becomes 6 and Finish adds the 1. For 8 - 3 - 2 the
  // priorities are equal, so left becomes 5 first, and operators of equal priority group from the
  // left.
  void Push(Slots& s, std::string value) {
    // Results of parentheses, functions and rest operands come through here as well, so they are
    // resolved once more after their parts were.
    if (!ev_.ResolveOperand(value, ctx_)) Fail(kCannotParse);
    // A prefix takes just the operand next to it, before priorities are compared: "not a = b"
    // means (not a) = b.
    if (s.prefix) {
      const TztOperator* prefix = s.prefix;
      s.prefix = nullptr;
      value = Apply(prefix, false, value, std::string());
    }
    if (s.rightOp) {
      s.right = std::move(value);
      if (s.leftOp->Priority < s.rightOp->Priority) {
        s.middle = Apply(s.rightOp, true, s.right, s.middle);
      } else {
        s.left = Apply(s.leftOp, true, s.middle, s.left);
        s.leftOp = s.rightOp;
        s.middle = std::move(s.right);
      }
      s.rightOp = nullptr;
      s.right.clear();
    } else if (s.leftOp) {
      s.middle = std::move(value);
    } else {
      s.left = std::move(value);
    }
  }

  // At most one operator is waiting here, since Push clears rightOp whenever it stores an operand.
  std::string Finish(Slots& s) {
    if (s.leftOp) {
      s.left = Apply(s.leftOp, true, s.middle, s.left);
      s.leftOp = nullptr;
      s.middle.clear();
    }
    return s.left;
  }

  std::string Call(const TztFunction& function, const std::vector<std::string>& arguments) {
    std::string result;
    ev_.CallFunction(function, arguments, result, ctx_);
    return result;
  }

  std::string CallWithoutArguments(const std::string& name) {
    // Matches functions with no parameters or with any number of them; one that needs arguments is
    // reported as lacking them.
    const TztFunction* f = ev_.FindFunction(name, 0);
    if (!f) Fail(kParamsExpected);
    return Call(*f, {});
  }

  std::string CallWithArguments(const std::string& name, const std::vector<std::string>& arguments) {
    const TztFunction* f = ev_.FindFunction(name, static_cast<int32_t>(arguments.size()));
    if (!f) Fail(kWrongParamCount);
    return Call(*f, arguments);
  }

  // One (nested) expression. For Kind::Rest, `commaEnds` tells that a "," ends the enclosing
  // argument and is left to it; `function` names the function of an argument list.
  std::string Parse(Kind kind, bool commaEnds, const std::string& function) {
    NestingGuard guard(ev_.nesting_);
    // The outermost parse counts too, so 199 further levels fit inside it when no other evaluation
    // is active.
    if (ev_.nesting_ > TztEvaluator::kMaxNesting) Fail(kTooDeep);

    Slots s;
    std::vector<std::string> arguments;
    State state = State::ExpectOperand;
    // Set when a symbol stands where an operand was expected. The symbol is not consumed then:
    // AfterOperand looks at it again, and the Operator state stores it as a prefix instead of a
    // binary operator.
    bool noOperandBefore = false;
    std::string token;
    bool quoted = false;
    char quote = 0;
    std::string opName;
    bool symbolClass = false;
    std::string functionName;

    while (pos_ <= len_) {
      const char c = At(pos_);
      switch (state) {
        case State::ExpectOperand:
          if (c == ' ') {
            ++pos_;
          } else if (InSet(ev_.SymbolOperatorChars, c)) {
            noOperandBefore = true;
            state = State::AfterOperand;  // read as an operator with no operand before it
          } else if (InSet(ev_.QuoteChars, c)) {
            token.clear();
            quoted = true;
            quote = c;
            state = State::Operand;
            ++pos_;
          } else if (c == '(') {
            ++pos_;
            std::string value = Parse(Kind::Paren, false, std::string());
            Push(s, std::move(value));
            state = State::AfterOperand;
          } else {
            // Word prefixes such as "not" start here too; the Operand state sorts them out once
            // the whole word is read.
            token.clear();
            quoted = false;
            state = State::Operand;
          }
          break;

        case State::Operand:
          if (InSet(ev_.QuoteChars, c)) {
            if (!quoted) Fail(kQuoteOutside);
            if (c != quote) {
              token += c;
              ++pos_;
            } else if (pos_ < len_ && At(pos_ + 1) == quote) {
              // A doubled quotation mark stands for one, so 'it''s' gives it's. A quotation mark
              // of another kind is plain text inside the literal.
              token += c;
              pos_ += 2;
            } else {
              ++pos_;
              Push(s, std::move(token));
              token.clear();
              state = State::AfterOperand;
            }
          } else if (quoted || InSet(ev_.OperandChars, c)) {
            token += c;
            ++pos_;
          } else if (ev_.FindOperator(token)) {
            // There is one prefix slot, so "not not a" is rejected.
            if (s.prefix) Fail(kExpressionExpected);
            s.prefix = ev_.FindOperator(token);
            state = State::ExpectOperand;
          } else if (ev_.FindFunction(token, -1)) {
            // A function with any ParamCount is accepted for now, because the arguments have not
            // been counted yet.
            functionName = token;
            state = State::AfterFunctionName;
          } else if (token.empty()) {
            // An unquoted operand needs at least one character; an empty quoted one was already
            // pushed above.
            Fail(kExpressionExpected);
          } else if (c == '(') {
            Fail(kUnknownFunction);
          } else {
            Push(s, std::move(token));
            token.clear();
            state = State::AfterOperand;
          }
          break;

        case State::AfterOperand:
          if (c == ' ') {
            ++pos_;
          } else if (c == ')') {
            if (kind == Kind::Rest) return Finish(s);  // the ")" belongs to the enclosing parse
            if (kind == Kind::Args) {
              arguments.push_back(Finish(s));
              // The call comes before pos_ moves, so a wrong argument count is reported at the
              // ")".
              std::string result = CallWithArguments(function, arguments);
              ++pos_;
              return result;
            }
            std::string value = Finish(s);
            ++pos_;
            return value;
          } else if (c == ',') {
            if (kind == Kind::Args) {
              arguments.push_back(Finish(s));
              s = Slots();
              state = State::ExpectOperand;
              ++pos_;
            } else if (kind == Kind::Rest && commaEnds) {
              // In f(x := 1, 2) the rest operand ends at the comma, which the argument list then
              // reads as its separator.
              return Finish(s);
            } else {
              Fail(kOperatorExpected);
            }
          } else {
            if (InSet(ev_.SymbolOperatorChars, c)) {
              symbolClass = true;
            } else if (InSet(ev_.WordOperatorChars, c)) {
              symbolClass = false;
            } else {
              Fail(kOperatorExpected);
            }
            opName.clear();
            state = State::Operator;
          }
          break;

        case State::Operator:
          if (InSet(symbolClass ? ev_.SymbolOperatorChars : ev_.WordOperatorChars, c)) {
            // Takes as many characters of the class as follow, so "<=" is one operator, and two
            // symbol operators in a row need a space between them, as in 2 * -3.
            opName += c;
            ++pos_;
          } else {
            const TztOperator* op = ev_.FindOperator(opName);
            if (!op) Fail(kUnknownOperator);
            if (noOperandBefore) {
              if (s.prefix) Fail(kExpressionExpected);
              s.prefix = op;
              noOperandBefore = false;
            } else if (s.leftOp) {
              s.rightOp = op;
            } else {
              s.leftOp = op;
            }
            if (op->Flags & ofTakesRest) {
              // Parentheses switch this off again: in f((x := 1, 2)) the comma is an error.
              bool restCommaEnds = kind == Kind::Args || (kind == Kind::Rest && commaEnds);
              // The nested parse reads to the end of the enclosing expression whatever the
              // priorities, so a := b := 3 assigns b first and then gives its result, 3, to a.
              std::string value = Parse(Kind::Rest, restCommaEnds, std::string());
              Push(s, std::move(value));
              state = State::AfterOperand;
            } else {
              state = State::ExpectOperand;
            }
          }
          break;

        case State::AfterFunctionName:
          if (c == ' ') {
            ++pos_;
          } else if (c == '(') {
            ++pos_;
            std::string value = Parse(Kind::Args, false, functionName);
            Push(s, std::move(value));
            state = State::AfterOperand;
          } else {
            // The current character is left for AfterOperand, so in "f + 1" the call takes place
            // before the "+" is read.
            std::string value = CallWithoutArguments(functionName);
            Push(s, std::move(value));
            state = State::AfterOperand;
          }
          break;
      }
    }

    // End of the text.
    switch (state) {
      case State::ExpectOperand:
      case State::Operator:
      case State::AfterFunctionName:
        Fail(kExpressionExpected);
      case State::Operand:
        if (quoted) Fail(kClosingQuote);
        if (token.empty()) Fail(kExpressionExpected);
        // A name that ends the text never reached AfterFunctionName, so its call without arguments
        // is made here. Quoted text cannot get this far.
        if (ev_.FindFunction(token, -1)) token = CallWithoutArguments(token);
        Push(s, std::move(token));
        break;
      case State::AfterOperand:
        break;
    }
    // The end of the text also closes open parentheses and argument lists: "(1 + 2" gives 3.
    std::string value = Finish(s);
    if (kind == Kind::Args) {
      arguments.push_back(std::move(value));
      return CallWithArguments(function, arguments);
    }
    return value;
  }

  TztEvaluator& ev_;
  const std::string& expr_;
  TztContext& ctx_;
  const int32_t len_;
  int32_t pos_ = 1;
};

void TztEvaluator::Evaluate(const std::string& expression, TztContext& context, std::string& result) {
  std::string trimmed = TrimExpression(expression);
  if (trimmed.empty()) {
    result.clear();
    return;
  }
  TztParser parser(*this, trimmed, context);
  // The result is assigned after the whole run, so an error leaves the caller's string as it was.
  result = parser.Run();
}

}  // namespace ky
