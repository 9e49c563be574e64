// The function library's connections to the parts of the engine it reaches through seams:
// library calls (CallDLL) and the install log (LogOperation).
#include "driver/functions_wiring.h"

#include "functions/builtins.h"
#include "install/installlog.h"
#include "model/access.h"
#include "model/database.h"
#include "sys/dllcall_win.h"

namespace ky {
namespace {

// CallDLL's by-reference parameters are variables of the expression's context.
class TContextVariables : public TCallDLLVariables {
public:
  explicit TContextVariables(TkyContext* context) : context_(dynamic_cast<TXMLObject*>(context)) {}
  bool GetBool(const std::string& name) override { return GetVariableBool(context_, name, false); }
  std::int32_t GetInt(const std::string& name) override { return GetVariableInt(context_, name, 0); }
  std::string GetText(const std::string& name) override { return GetVariable(context_, name, ""); }
  void SetBool(const std::string& name, bool value) override { SetVariableBool(context_, name, value); }
  void SetInt(const std::string& name, std::int32_t value) override { SetVariableInt(context_, name, value); }
  void SetText(const std::string& name, const std::string& value) override { SetVariable(context_, name, value); }

private:
  TXMLObject* context_;
};

}  // namespace

void ConnectFunctionServices() {
  BuiltinServices().CallDLL = [](TkyEvalContext& context, const std::vector<std::string>& arguments) {
    TContextVariables variables(context.Database);
    return CallDLL(arguments, variables);
  };
  BuiltinServices().WriteLogEntry = [](const std::string& section, const std::string& key, const std::string& value) {
    WriteLogEntry(section, key, value);
  };
}

}  // namespace ky
