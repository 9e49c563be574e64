// Feeds arbitrary expressions and texts through the evaluator and text substitution with a
// stub context; the portable built-in functions are within reach. The first byte picks the
// entry: bit 0 switches operand substitution on,
// bit 1 runs ParseText (expressions evaluated) instead of the evaluator itself. Malformed
// input must end in TztEvaluatorError (or the silent abort of the evaluation entry), never
// in a crash, another exception or a hang.
//
//   cmake --preset fuzz && cmake --build build/fuzz
//   build/fuzz/bin/expr_fuzz -dict=tests/fuzz/expr.dict -max_total_time=30 CORPUS_DIR
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "expr/evaluate.h"
#include "functions/builtins.h"
#include "plugins/host.h"
#include "expr/ky_evaluator.h"
#include "expr/substitute.h"
#include "expr/text.h"
#include "plugins/msgparams.h"

namespace {

using namespace ky;

class StubContext : public TkyContext {
public:
  StubContext() {
    vars_ = {
        {"X", "yes", false, false, false},        {"N", "5", false, false, false},
        {"A", "%B%", false, false, false},        {"B", "%A%", false, false, false},
        {"Calc", "#%N% * 2#", false, false, true}, {"Lit", "%X%", true, false, false},
        {"Ids", "#1+1# %X%", false, true, true},   {"LangID", "en", false, false, false},
    };
  }

  TkyContext& MainDatabase() override { return *this; }
  bool FindVariable(const std::string& name, TkyVariableValue& out) override {
    for (const Var& v : vars_) {
      if (SameText(v.name, name)) {
        out.Value = v.value;
        out.DontParse = v.dontParse;
        out.DontParseIdentifiers = v.dontParseIds;
        out.CalcExpression = v.calc;
        return true;
      }
    }
    return false;
  }
  // Stored values are cut to 256 characters: an expression may double a value through a
  // variable at every step, which is valid and would only measure the allocator here.
  void StoreVariable(const std::string& name, const std::string& fullValue) override {
    const std::string value = fullValue.substr(0, 256);
    for (Var& v : vars_) {
      if (SameText(v.name, name)) {
        v.value = value;
        return;
      }
    }
    vars_.push_back({name, value, false, false, false});
  }
  bool FindLanguageText(const std::string& lngID, const std::string& pluginID, const std::string& key,
                        std::string& text) override {
    if (!SameText(lngID, "en")) return false;
    if (SameText(pluginID, "wiz") && SameText(key, "Title")) {
      text = "Wizard [Self]";
      return true;
    }
    if (!pluginID.empty()) return false;
    if (SameText(key, "Title")) text = "Setup %X%";
    else if (SameText(key, "Self")) text = "[Self]x";
    else return false;
    return true;
  }
  std::string PluginID(int32_t pluginContext) override { return pluginContext == 1 ? "wiz" : ""; }
  TkyEvaluator* Evaluator() override { return evaluator; }

  TkyEvaluator* evaluator = nullptr;

private:
  struct Var {
    std::string name, value;
    bool dontParse, dontParseIds, calc;
  };
  std::vector<Var> vars_;
};

// The plug-in host of the built-in functions: its blocks are the ones the input creates.
TPluginHost& Host() {
  static TPluginHost* host = new TPluginHost;
  return *host;
}

TkyEvaluator& Evaluator() {
  static TkyEvaluator* ev = [] {
    auto* e = new TkyEvaluator;
    e->AddFunction("F0", 0, [](TztEvaluator&, const TztFunction&, const std::vector<std::string>&, TztContext&,
                               std::string& r) { r = "0"; });
    e->AddFunction("F1,Twice", 1, [](TztEvaluator&, const TztFunction&, const std::vector<std::string>& a,
                                     TztContext&, std::string& r) { r = a[0].substr(0, 64) + a[0].substr(0, 64); });
    e->AddFunction("Fn", -1, [](TztEvaluator&, const TztFunction&, const std::vector<std::string>& a, TztContext&,
                                std::string& r) { r = std::to_string(a.size()); });
    e->RegisterFunction(1, "Plug", 2);  // as plug-in number 1
    e->PluginFunctionCaller = [](const TztFunction& f, const std::vector<std::string>& a, TkyEvalContext&,
                                 std::string& r) { r = a[0]; };
    e->ErrorReporter = [](const std::string&, const std::string&) {};
    // The built-in functions, with results cut to 256 characters (nested replacements may
    // grow a text exponentially, which is valid). SendMessage is left out: every new name
    // it sends stays registered for the rest of the process.
    // Their services live as long as the evaluator: a host that serves no database (the
    // commands answer failure) and no log or library calls.
    auto* services = new TkyBuiltinServices;
    services->Host = &Host();
    TkyEvaluator builtins;
    RegisterBuiltinFunctions(builtins, *services);
    for (size_t i = 0; i < builtins.Functions.Count(); ++i) {
      const TztFunction& f = builtins.Functions[i];
      if (f.HasName("SendMessage")) continue;
      e->AddFunction(f.Name, f.ParamCount,
                     [handler = f.Handler](TztEvaluator& ev, const TztFunction& fn, const std::vector<std::string>& a,
                                           TztContext& c, std::string& r) {
                       handler(ev, fn, a, c, r);
                       if (r.size() > 256) r.resize(256);
                     });
    }
    return e;
  }();
  return *ev;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  StubContext context;
  context.evaluator = &Evaluator();
  TMessageScope blocks(Host().Blocks(), 0, 0);  // frees the parameter blocks the input creates
  try {
    if (mode & 2) {
      ParseText(&context, (mode & 4) ? 1 : 0, input, true, (mode & 1) != 0, (mode & 8) != 0);
    } else {
      TkyEvalContext record;
      record.Database = &context;
      record.PluginContext = (mode & 4) ? 1 : 0;
      record.SubstituteOperands = (mode & 1) != 0;
      std::string result;
      context.evaluator->Evaluate(input, record, result);
    }
  } catch (const TztEvaluatorError&) {
  } catch (const EAbort&) {
  } catch (...) {
    std::abort();  // any other exception is a defect
  }
  return 0;
}
