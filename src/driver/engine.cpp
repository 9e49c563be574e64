/*
 * Joins the parts of the engine: the install, uninstall and store-reading systems are created on
 * one INI cache, the log and the actions are tied to the install system, and expression functions
 * get their way to the plug-in host, DLL calls and the log. The callbacks hold this engine's
 * address, so it must stay in place while they can be called. The database comes later, through
 * AttachInstallRecords.
 */
#include "driver/engine.h"

#include "model/access.h"
#include "model/database.h"
#include "sys/comreg.h"
#include "sys/dllcall_win.h"
#include "sys/paths.h"

namespace ky {
namespace {

// CallDLL's by-reference parameters are variables of the expression's context.
class TContextVariables : public TCallDLLVariables {
public:
  // The cast gives null for a context that is not a TXMLObject.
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

TEngine::TEngine() {
  TServerRegistration servers;
  // In process, or in the 64-bit mode through the working folder's 64-bit helper.
  servers.Register = [this](const std::string& file) {
    // mode64 is read at each call, not when the callback is made, because ModeAndSettings sets it
    // long after construction.
    return mode64 ? RegisterServerFile64(NormalPath(workFolder) + "comregc.exe", file, serverPrograms)
                  : RegisterServerFile(file, serverPrograms);
  };
  servers.Unregister = [this](const std::string& file) {
    return mode64 ? UnregisterServerFile64(NormalPath(workFolder) + "comregc.exe", file, serverPrograms)
                  : UnregisterServerFile(file, serverPrograms);
  };
  // Set before the cache is handed to the three systems below.
  ini.Settings.StripQuotes = false;
  system_ = CreateWindowsInstallSystem(ini, std::move(servers), [this](const std::string& text) { boxes.Error(text); });
  uninstallSystem_ = CreateWindowsUninstallSystem(ini);
  stores_ = CreateWindowsStoreReader(ini);
  installLog.SetSystem(system_.get());
  actions_ = TInstallActions::Create(nullptr);
  // No database exists yet, so null is attached here.
  actions_->Attach(nullptr, system_.get(), &installLog);

  functions.Host = &host;
  // Captures nothing: the variables belong to the context being evaluated, and the adapter lives
  // only for this call.
  functions.CallDLL = [](TkyEvalContext& context, const std::vector<std::string>& arguments) {
    TContextVariables variables(context.Database);
    return CallDLL(arguments, variables);
  };
  functions.WriteLogEntry = [this](const std::string& section, const std::string& key, const std::string& value) {
    installLog.WriteLogEntry(section, key, value);
  };
}

TEngine::~TEngine() = default;

void TEngine::AttachInstallRecords(TkyMainDatabase* db) {
  // The actions and the log must get the same database, so both are switched together.
  actions_->SetDatabase(db);
  installLog.SetDatabase(db);
}

}  // namespace ky
