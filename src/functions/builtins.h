// The built-in function library of the engine's evaluator: conditions, event scripts,
// embedded #...# expressions and the plug-ins' expression commands call these functions by
// name. The engine registers them once, right after it has created its evaluator, with the
// services of its context (which outlive the evaluator's use of them):
//
//     RegisterBuiltinFunctions(evaluator, engine.functions);
//
// The functions reach the rest of the engine through the model (variables, features,
// install types, packages), the plug-in host (messages, parameter blocks, commands) and the
// system layer (files, registry, processes, boxes; Windows builds only, natively those
// functions are not registered). The host and two services belong to parts of the engine
// that the owner of the evaluator connects (TkyBuiltinServices).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "expr/ky_evaluator.h"

namespace ky {

class TPluginHost;

struct TkyBuiltinServices {
  // The plug-in host of the engine: messages (SendMessage), the commands the scripts may use,
  // the abort, the owner of MessageBox. None: those functions raise "The plug-in host is not
  // connected."
  TPluginHost* Host = nullptr;
  // The install log's WriteLogEntry (section, key, value); it writes only while logging is
  // on. None: logging is off, LogOperation writes nothing.
  std::function<void(const std::string& section, const std::string& key, const std::string& value)> WriteLogEntry;
  // Calls a function of a library: the arguments of CallDLL as the expression gave them
  // (library, function name, result type, then pairs of parameter type and value), the
  // context for its by-reference variables; the result text. Its errors leave the
  // evaluation. None: CallDLL raises "Calls of library functions (CallDLL) are not
  // available."
  std::function<std::string(TkyEvalContext& context, const std::vector<std::string>& arguments)> CallDLL;
};

// Appends every built-in function to the evaluator's function table, in the library's
// order (which FindFunction searches and in which the plug-ins learn about them). The
// functions reach the services through the reference, read at each call.
void RegisterBuiltinFunctions(TkyEvaluator& evaluator, const TkyBuiltinServices& services);

// The names and parameter counts in registration order, as registered in this build.
struct TkyBuiltinInfo {
  const char* Name;
  int32_t ParamCount;
};
std::vector<TkyBuiltinInfo> BuiltinFunctionList();

}  // namespace ky
