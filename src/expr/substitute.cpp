/*
 * Expands %variables%, [language keys], #expressions# and escapes such as [\n] in a single scan
 * from left to right. ParseText finds the references; GetVariable and LanguageText fetch a value
 * and send it through ParseText again, so values may contain references themselves. Expressions go
 * to EvaluateText, and operands with substitution switched on come back through ParseTextDefault.
 * Nested calls share two counters per thread, which stop references that lead back to themselves.
 */
#include "expr/substitute.h"

#include "expr/evaluate.h"
#include "expr/text.h"
#include "sys/errors.h"

namespace ky {

namespace {

const char kNoDatabase[] = "Package database was not assigned.";

// The count of ParseText calls active on this thread (the depth of its call stack, balanced by
// TextNesting, so nothing ever resets it). After the depth limit has been hit a number of
// times within one outermost call, deeper calls end at once: a text whose references branch
// and loop (X = "%Y%%Y%", Y = "%X%%X%") would otherwise take 2^100 steps to produce its messages.
thread_local int32_t t_nesting = 0;
thread_local int32_t t_overflows = 0;
constexpr int32_t kOverflowBudget = 64;
// Once a text has run into an infinite reference, what it expands to is cut at this size: each
// message repeats the looping text with its references, and a text substituted again (an
// operand at every level of an expression) would otherwise multiply them at every pass.
constexpr size_t kLoopedTextLimit = 64 * 1024;

class TextNesting {
public:
  TextNesting() { ++t_nesting; }
  ~TextNesting() {
    if (--t_nesting == 0) t_overflows = 0;
  }
  TextNesting(const TextNesting&) = delete;
  TextNesting& operator=(const TextNesting&) = delete;
};

bool IsKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

enum class State { Plain, Variable, Expression, Bracket, Escape, AfterEscape };

}  // namespace

std::string ParseText(TkyContext* context, int32_t pluginContext, const std::string& text,
                      bool calcExpressions, bool expandReferences, bool emptyUnresolved) {
  if (text.empty()) return std::string();
  // Counts this call before the limit is tested; the destructor balances the early return as well.
  TextNesting nesting;
  if (t_nesting > kMaxTextNesting || (t_overflows >= kOverflowBudget && t_nesting > 1)) {
    if (t_nesting > kMaxTextNesting) ++t_overflows;
    return "***** Infinite reference in the string \"" + text + "\" *****";
  }

  std::string result;
  std::string name;
  State state = State::Plain;
  bool pendingBracket = false;
  size_t i = 0;
  while (i < text.size()) {
    // The test runs between characters, so a single long value can still carry the result past the
    // limit.
    if (t_overflows > 0 && result.size() > kLoopedTextLimit) return result;
    const char c = text[i];
    switch (state) {
      case State::Plain:
        // Unlike "%" and "[", this mark is recognised even when expandReferences is off.
        if (c == '#') {
          name.clear();
          state = State::Expression;
        } else if (c == '%' && expandReferences) {
          name.clear();
          state = State::Variable;
        } else if (c == '[' && expandReferences) {
          name.clear();
          // Remembers that the "[" has not been written yet; an unknown escape has to put it back.
          pendingBracket = true;
          state = State::Bracket;
        } else {
          result += c;
        }
        ++i;
        break;

      case State::Variable:
        if (c == '%') {
          if (name.empty()) {
            result += '%';
          } else {
            // The default is the reference itself, which keeps an unknown %Name% visible and which
            // GetVariable recognises and does not parse again.
            result += GetVariable(context, name, emptyUnresolved ? std::string() : "%" + name + "%", pluginContext);
          }
          state = State::Plain;
        } else {
          name += c;
        }
        ++i;
        break;

      case State::Expression:
        if (c == '#') {
          if (name.empty()) {
            result += '#';
          } else if (calcExpressions) {
            std::string value;
            EvaluateText(context, pluginContext, name, value, 0, expandReferences);
            result += value;
          } else {
            // With calculation off the marks stay but the inside is still expanded: "#%A%+1#" with
            // A = 2 gives "#2+1#".
            result += '#';
            result += ParseText(context, pluginContext, name, calcExpressions, expandReferences, emptyUnresolved);
            result += '#';
          }
          state = State::Plain;
        } else {
          name += c;
        }
        ++i;
        break;

      case State::Bracket:
        if (IsKeyChar(c)) {
          name += c;
          ++i;
        } else if (c == ']') {
          if (!name.empty()) {
            result += LanguageText(context, pluginContext, name, emptyUnresolved ? std::string() : "[" + name + "]");
          }
          state = State::Plain;
          ++i;
        } else if (c == '\\') {
          if (!name.empty()) {
            result += '[';
            result += name;
            result += '\\';
            state = State::Plain;
          } else {
            // A backslash right after "[" starts an escape, and escapes can follow one another:
            // "[\n\t]" gives a line break and a tab.
            state = State::Escape;
          }
          ++i;
        } else {
          result += '[';
          result += name;
          state = State::Plain;  // the character is looked at again
        }
        break;

      case State::Escape:
        if (c == 'n') {
          result += "\r\n";
          state = State::AfterEscape;
        } else if (c == 't') {
          result += '\t';
          state = State::AfterEscape;
        } else {
          if (pendingBracket) result += '[';
          result += '\\';
          result += c;
          state = State::Plain;
        }
        // After the first escape the "[" is settled: "[\x" gets it back, while in "[\n\x" the line
        // break has used it up.
        pendingBracket = false;
        ++i;
        break;

      case State::AfterEscape:
        if (c == '\\') {
          state = State::Escape;
        } else if (c == ']') {
          state = State::Plain;
        } else {
          result += c;
          state = State::Plain;
        }
        ++i;
        break;
    }
  }

  // End of the text: unterminated forms are written back as they stand.
  switch (state) {
    case State::Plain:
    case State::AfterEscape:
      break;
    case State::Variable:
      // Without a closing "%" the rest was collected as a name and not scanned, so it is parsed
      // now: in "50% of [A.B]" the key is still replaced. The name is shorter than the text, so
      // this recursion ends.
      result += '%';
      result += ParseText(context, pluginContext, name, calcExpressions, expandReferences, emptyUnresolved);
      break;
    case State::Expression:
      result += '#';
      result += ParseText(context, pluginContext, name, calcExpressions, expandReferences, emptyUnresolved);
      break;
    case State::Bracket:
      result += '[';
      result += name;
      break;
    case State::Escape:
      if (pendingBracket) result += '[';
      result += '\\';
      break;
  }
  return result;
}

std::string ParseTextDefault(TkyContext* context, int32_t pluginContext, const std::string& text) {
  return ParseText(context, pluginContext, text, false, true, false);
}

std::string LanguageText(TkyContext* context, int32_t pluginContext, const std::string& key,
                         const std::string& defaultValue) {
  if (!context) throw Exception(kNoDatabase);
  std::string result = defaultValue;
  // The language choice and the texts come from the main database, while the text found is
  // expanded in the given context.
  TkyContext& main = context->MainDatabase();
  std::string pluginID = context->PluginID(pluginContext);
  std::string lngID = GetVariable(&main, "LangID", std::string());
  std::string text;
  if (main.FindLanguageText(lngID, pluginID, key, text)) {
    result = text;
  } else if (!pluginID.empty() && main.FindLanguageText(lngID, std::string(), key, text)) {
    // A plug-in that has no text for the key falls back to the one stored under an empty plug-in
    // ID.
    result = text;
  }
  // An unknown key may come back as "[key]"; parsing that would look it up again without end.
  if (!SameText(result, "[" + key + "]")) result = ParseTextDefault(context, pluginContext, result);
  return result;
}

std::string LanguageString(TkyContext* context, const std::string& section, const std::string& key,
                           const std::string& defaultValue) {
  std::string reference = "[" + section + "." + key + "]";
  // A key with a character outside IsKeyChar, such as a space, is written back as it stands and so
  // gives the default.
  std::string result = ParseTextDefault(context, 0, reference);
  return SameText(result, reference) ? defaultValue : result;
}

std::string GetVariable(TkyContext* context, const std::string& name, const std::string& defaultValue,
                        int32_t pluginContext) {
  // An empty name is settled before the context is needed, so it gives an empty text even when
  // context is null.
  if (name.empty()) return std::string();
  if (!context) throw Exception(kNoDatabase);
  TkyVariableValue variable;
  if (!context->FindVariable(name, variable)) {
    variable = TkyVariableValue();
    // The default is expanded below like a stored value, unless it is the reference itself.
    variable.Value = defaultValue;
  }
  if (variable.DontParse || SameText(variable.Value, "%" + name + "%")) return variable.Value;
  // The variable's own switches count here, not those of the calling text, and unresolved
  // references inside the value stay visible even when the caller asked for empty ones.
  return ParseText(context, pluginContext, variable.Value, variable.CalcExpression, !variable.DontParseIdentifiers,
                   false);
}

void SetVariable(TkyContext* context, const std::string& name, const std::string& value) {
  if (name.empty()) return;
  if (!context) throw Exception(kNoDatabase);
  // The value is passed on as given; references in it are expanded when GetVariable reads the
  // variable.
  context->StoreVariable(name, value);
}

}  // namespace ky
