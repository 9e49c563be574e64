// What the expression layer needs from the project model.
//
// A text or an expression belongs to a context: the main database or one package. The
// expression layer does not know the model's classes; it sees a context only through the
// abstract interface TkyContext, which TkyMainDatabase and TkyPackage implement (directly, as
// a second base, or through an adapter object they own). Everything else ParseText, the
// variable read and the evaluation entries need is reached from the context:
//
//   MainDatabase()       the main database the context belongs to (itself for the main
//                        database; the owner's owner for a package).
//   FindVariable(name)   the variable `name` as the model's name look-up finds it: in a
//                        package first its own variables, then the main database's; the first
//                        of those whose condition holds, never an environment-instruction
//                        variable. It answers the raw value already read by the variable's
//                        type (registry and INI variables read live, their DefValue when the
//                        backing store is missing) and the three flags that decide how the
//                        value is substituted. False when no variable is found.
//   StoreVariable(name, value)
//                        SetVariable after its checks: the variable found as above gets the
//                        value, else a new plain variable is appended to the main database.
//   FindLanguageText(lngID, pluginID, key, text)
//                        the language table whose LngID and PluginID equal the arguments
//                        (both without regard to case; an empty pluginID is the shared table),
//                        searched for the parameter named `key` without regard to case.
//   PluginID(pluginContext)
//                        the identifier of the plug-in numbered `pluginContext` in the plug-in
//                        list; empty for 0 or an unknown number.
//   Evaluator()          the engine's expression evaluator (the function registry); none
//                        until the engine connects it.
//
// The free functions GetVariable and SetVariable (expr/substitute.h) take a TkyContext*
// and do the rest of the variable read: the empty-name and missing-context rules, the
// default, and the substitution of the value by its flags. Model code that holds a context
// as a plain model object converts it once (raising "Wrong class has been specified." for an
// object that is neither main database nor package) and calls them.
//
// There is no process-wide context: every entry is given the context it works in (an
// evaluation without one raises "Package database was not assigned.").
#pragma once

#include <cstdint>
#include <string>

namespace ky {

class TkyEvaluator;

// A variable as FindVariable answers it.
struct TkyVariableValue {
  std::string Value;  // the raw value (by the variable's type)
  bool DontParse = false;             // the value is used unchanged
  bool DontParseIdentifiers = false;  // only #...# is processed in the value
  bool CalcExpression = false;        // #...# in the value is evaluated
};

class TkyContext {
public:
  virtual TkyContext& MainDatabase() = 0;
  virtual bool FindVariable(const std::string& name, TkyVariableValue& variable) = 0;
  virtual void StoreVariable(const std::string& name, const std::string& value) = 0;
  virtual bool FindLanguageText(const std::string& lngID, const std::string& pluginID,
                                const std::string& key, std::string& text) = 0;
  virtual std::string PluginID(int32_t pluginContext) = 0;
  virtual TkyEvaluator* Evaluator() = 0;

protected:
  ~TkyContext() = default;
};

}  // namespace ky
