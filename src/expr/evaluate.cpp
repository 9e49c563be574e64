/*
 * Runs an expression through the evaluator that the context supplies. EvaluateBool builds on
 * EvaluateText, which packs its arguments into a record and makes the call under GuardEvaluation.
 */
#include "expr/evaluate.h"

#include <exception>

#include "expr/ky_evaluator.h"
#include "expr/text.h"
#include "sys/errors.h"

namespace ky {

void GuardEvaluation(const TkyErrorReporter& report, const std::function<void()>& body) {
  try {
    body();
  } catch (const EAbort&) {
    // Caught ahead of the general handlers, which would report the abort a second time.
    throw;
  } catch (const std::exception& e) {
    if (!report) throw;
    report(kEvaluationErrorCaption, e.what());
    throw EAbort();
  } catch (...) {
    if (!report) throw;
    report(kEvaluationErrorCaption, "Unknown error.");
    throw EAbort();
  }
}

void EvaluateText(TkyContext* database, int32_t pluginContext, const std::string& expression, std::string& result,
                  int32_t extra, bool substituteOperands) {
  TkyContext* context = database;
  // This check and the next lie outside the guard: their exceptions reach the caller unreported
  // and are not turned into EAbort.
  if (!context) throw Exception("Package database was not assigned.");
  TkyEvaluator* evaluator = context->Evaluator();
  if (!evaluator) throw Exception("No expression evaluator is connected.");

  TkyEvalContext record;
  record.Database = context;
  record.PluginContext = pluginContext;
  record.SubstituteOperands = substituteOperands;
  record.Extra = extra;
  // Collected apart and moved over only on success, so an error leaves the caller's result
  // untouched.
  std::string value;
  GuardEvaluation(evaluator->ErrorReporter, [&] { evaluator->Evaluate(expression, record, value); });
  result = std::move(value);
}

bool EvaluateBool(TkyContext* database, int32_t pluginContext, const std::string& expression, int32_t extra,
                  bool substituteOperands) {
  std::string result;
  EvaluateText(database, pluginContext, expression, result, extra, substituteOperands);
  return IsTrueText(result);
}

}  // namespace ky
