// The engine's evaluation entries: an expression error is shown once and becomes the silent
// abort (ky::EAbort), which ends the operation in progress without a further message.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "expr/context.h"

namespace ky {

constexpr const char kEvaluationErrorCaption[] = "Expression evaluation error";

// Shows an evaluation error: the caption and the exception's message.
using TkyErrorReporter = std::function<void(const std::string& caption, const std::string& message)>;

// Runs `body`. An EAbort passes unchanged (it was reported where it was raised). Any other
// exception is handed to `report` once, with the caption "Expression evaluation error", and
// replaced by EAbort. Without a reporter the exception passes unchanged, so nothing is lost.
void GuardEvaluation(const TkyErrorReporter& report, const std::function<void()>& body);

// Evaluates `expression` in `database` ("Package database was not assigned." without one)
// with the engine's evaluator; `extra` goes to functions implemented by plug-ins, `substituteOperands` passes
// every operand through ParseTextDefault. Errors go through GuardEvaluation with the
// evaluator's ErrorReporter.
void EvaluateText(TkyContext* database, int32_t pluginContext, const std::string& expression, std::string& result,
                  int32_t extra, bool substituteOperands);

// EvaluateText, then true when the result begins with "1".
bool EvaluateBool(TkyContext* database, int32_t pluginContext, const std::string& expression, int32_t extra,
                  bool substituteOperands);

}  // namespace ky
