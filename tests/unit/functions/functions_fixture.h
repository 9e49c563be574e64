// A main database with the engine's evaluator and the built-in functions registered, as the
// engine sets them up at start. Expressions are evaluated without operand substitution, so
// each table shows what the functions themselves do; errors come back as "error: <message>".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "functions/builtins.h"
#include "expr/ky_evaluator.h"
#include "model/access.h"
#include "model/condition.h"
#include "model/database.h"
#include "plugins/host.h"
#include "xml/tag.h"

namespace ky::test {

// One expression and its result, or "error: " followed by the message it raises.
struct EvalCase {
  const char* expression;
  std::string expected;
};

class FunctionsFixture : public ::testing::Test {
protected:
  FunctionsFixture() {
    services.Host = &host;
    RegisterBuiltinFunctions(evaluator, services);
    db->SetEvaluator(&evaluator);
    db->ConditionsEnabled = true;
  }
  ~FunctionsFixture() override {
    host.Detach();
  }

  void Load(const char* project) {
    TXMLTag tag;
    tag.Parse(project);
    db->MergeFrom(tag);
  }

  std::string Eval(const std::string& expression, TkyContext* context = nullptr) {
    TkyEvalContext record;
    record.Database = context ? context : db.get();
    std::string result;
    try {
      evaluator.Evaluate(expression, record, result);
    } catch (const TztEvaluatorError& e) {
      return "error: " + e.Reason();
    } catch (const std::exception& e) {
      return std::string("error: ") + e.what();
    }
    return result;
  }

  // Every case in order (later cases may rely on what earlier ones changed).
  void Check(const std::vector<EvalCase>& cases) {
    for (const EvalCase& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
  }

  std::string Var(const std::string& name) { return GetVariable(db.get(), name, "<none>"); }
  void SetVar(const std::string& name, const std::string& value) { SetVariable(db.get(), name, value); }

  // The fixture's own engine parts: a host (not attached unless a test attaches it) and the
  // services of the library.
  TPluginHost host;
  TkyBuiltinServices services;
  TkyEvaluator evaluator;
  std::unique_ptr<TkyMainDatabase> db = TkyMainDatabase::Create();
};

inline constexpr char kWrongCount[] = "error: Wrong quantity of parameters in function.";

}  // namespace ky::test
