// Text substitution: %Name% variable references, [Key] language texts, #expression# parts
// and the [\n] / [\t] escapes, and the variable read that applies it to variable values.
#pragma once

#include <cstdint>
#include <string>

#include "expr/context.h"

namespace ky {

// Active ParseText calls deeper than this end with the infinite-reference message.
constexpr int32_t kMaxTextNesting = 100;

// Substitutes `text` in `context` on behalf of the plug-in `pluginContext` (0: none).
//   calcExpressions:  #...# is evaluated (through EvaluateText) instead of kept
//   expandReferences: %Name% and [...] forms are recognised
//   emptyUnresolved:  an unresolved %Name% or [Key] becomes empty instead of staying as written
// Texts that refer to themselves end at a nesting depth of 100 with the message
// ***** Infinite reference in the string "<text>" ***** in place of the innermost text.
std::string ParseText(TkyContext* context, int32_t pluginContext, const std::string& text,
                      bool calcExpressions, bool expandReferences, bool emptyUnresolved);

// ParseText with expressions kept, references expanded and unresolved references kept.
std::string ParseTextDefault(TkyContext* context, int32_t pluginContext, const std::string& text);

// The resolver of [Key]: the text `key` of the active language ("LangID" of the main
// database), from the plug-in's own table first, then from the shared one; `defaultValue`
// when there is none. A found text is substituted in turn.
std::string LanguageText(TkyContext* context, int32_t pluginContext, const std::string& key,
                         const std::string& defaultValue);

// The language text section.key in the context (its main database's language), or
// `defaultValue` when it is missing.
std::string LanguageString(TkyContext* context, const std::string& section, const std::string& key,
                           const std::string& defaultValue);

// Reads the variable `name`: empty for an empty name; "Package database was not assigned."
// without a context; `defaultValue` when there is no such variable. The value (or default)
// is then substituted in the same context unless the variable has dont_parse or the value is
// exactly "%" + name + "%" (without regard to case): expressions evaluated with
// calc_expression, references expanded unless dont_parse_identifiers, unresolved references
// kept.
std::string GetVariable(TkyContext* context, const std::string& name, const std::string& defaultValue,
                        int32_t pluginContext = 0);

// Sets the variable `name` (nothing for an empty name; "Package database was not assigned."
// without a context).
void SetVariable(TkyContext* context, const std::string& name, const std::string& value);

}  // namespace ky
