// The commands plug-ins send (256 to 284). They act in the sending plug-in's package (the main
// package for the engine) and substitute texts on the sender's behalf. Arguments are read from
// the params block; results are appended to the result block the sender created (nothing is
// appended when it gave none). A command whose target does not exist, or whose part of the
// engine is not connected (see hostservices.h), answers as for an unknown target.
#include <string>
#include <vector>

#include "expr/evaluate.h"
#include "expr/ky_evaluator.h"
#include "expr/substitute.h"
#include "model/access.h"
#include "plugins/host.h"
#include "xml/text.h"

namespace ky {

namespace {

// The state of a feature: 0 disabled, 1 enabled, 2 partially enabled.
int32_t FeatureState(const TkyFeature& feature) {
  // Partial counts only in an enabled feature: a disabled one with Partial still set answers 0.
  if (!feature.Enabled) return 0;
  return feature.Partial ? 2 : 1;
}

// One command as it is performed: the sender and its blocks, the host's database and
// services, the answer.
struct TCommand {
  TPluginHost& Host;
  THostServices& S;
  TkyMainDatabase* Db;
  TkyMessageParamsBlocks& Blocks;
  int32_t Sender, Params, Result;
  // Refers to the caller's variable. It is 0 when a handler starts, so a handler that leaves it
  // alone answers 0.
  int32_t& Answer;
  // May be null when the sender has no context; HandleCommand then leaves TextContext null as
  // well.
  TXMLObject* Context;       // the sender's package, or the main database
  TkyContext* TextContext;   // the same as a text context
  TkyContext* MainContext;   // the main database
  TPlugin* Plugin;           // the sender (none for the engine)
  TkyFeatures* Features;     // the main feature list

  std::string Text(int32_t index) const { return Blocks.GetStr(Params, index); }
  int32_t Int(int32_t index) const { return Blocks.GetInt(Params, index); }
  void Add(const std::string& value) const { Blocks.AddStr(Result, value); }
  // Returns before touching parent and next when there is no feature list or no service, so
  // callers set both to null first.
  TkyFeature* FindFeature(const std::string& id, TkyFeature*& parent, TkyFeature*& next) const {
    if (!Features || !S.FindFeature) return nullptr;
    return S.FindFeature(Features, id, parent, next);
  }
  // An unknown feature and an unconnected service both give 0, which lets GetInstallTypeSize add
  // the result without a check.
  int32_t FeatureSize(const std::string& id) const {
    TkyFeature *parent = nullptr, *next = nullptr;
    TkyFeature* feature = FindFeature(id, parent, next);
    return feature && S.FeatureSize ? S.FeatureSize(feature, false) : 0;
  }
};

void AbortInstall(TCommand& c) { c.Host.Abort(); }
void SuspendInstall(TCommand& c) {
  if (c.S.SuspendInstall) c.S.SuspendInstall();
}
void ResumeInstall(TCommand& c) {
  if (c.S.ResumeInstall) c.S.ResumeInstall();
}
void ParseTextCommand(TCommand& c) { c.Add(ParseTextDefault(c.TextContext, c.Sender, c.Text(0))); }

// An empty ID leaves i at 0 and so picks the first language. The third text is the ID of the
// following language, empty after the last one: with three languages, asking for the second
// returns its pair and the third's ID. A sender can walk the list this way, but must stop at the
// empty ID, since sending that back starts again at the first.
void GetLanguage(TCommand& c) {
  std::vector<std::pair<std::string, std::string>> languages;
  if (c.S.LanguageList) languages = c.S.LanguageList();
  const std::string id = c.Text(0);
  size_t i = 0;
  if (!id.empty())
    while (i < languages.size() && !xmltext::SameText(languages[i].first, id)) ++i;
  if (i >= languages.size()) {
    c.Answer = -1;
    return;
  }
  c.Add(languages[i].first);
  c.Add(languages[i].second);
  c.Add(i + 1 < languages.size() ? languages[i + 1].first : std::string());
}

// Failure is 1 here, not the -1 that the feature and install type commands use.
void SetLanguage(TCommand& c) { c.Answer = c.S.SetLanguage && c.S.SetLanguage(c.Text(0)) ? 0 : 1; }
void GetVariableCommand(TCommand& c) { c.Add(GetVariable(c.Context, c.Text(0), "", c.Sender)); }
void SetVariableCommand(TCommand& c) { SetVariable(c.Context, c.Text(0), c.Text(1)); }

// Appends six values in a fixed order: ID, name, description, required, parent ID, next ID.
// Receivers find them by position, so a new value belongs at the end.
void GetFeature(TCommand& c) {
  TkyFeature *parent = nullptr, *next = nullptr;
  TkyFeature* feature = c.FindFeature(c.Text(0), parent, next);
  if (!feature) {
    c.Answer = -1;
    return;
  }
  c.Add(feature->ID);
  // Name and description are substituted in the main database's context, not the sender's package,
  // because the feature comes from the main list.
  c.Add(ParseTextDefault(c.MainContext, c.Sender, feature->Name));
  c.Add(ParseTextDefault(c.MainContext, c.Sender, feature->Description));
  c.Blocks.AddBool(c.Result, feature->Required);
  // A missing parent or next feature still adds an empty text, which keeps the positions the same
  // for every feature.
  c.Add(parent ? parent->ID : std::string());
  c.Add(next ? next->ID : std::string());
}

// An unknown feature answers 0, the same as a disabled one; GetFeature tells the two apart with
// its -1.
void GetFeatureState(TCommand& c) {
  TkyFeature *parent = nullptr, *next = nullptr;
  TkyFeature* feature = c.FindFeature(c.Text(0), parent, next);
  c.Answer = feature ? FeatureState(*feature) : 0;
}

void SetFeatureState(TCommand& c) {
  std::string id = c.Text(0);
  if (id.empty()) {  // the first visible feature: its own ID is what the user changed
    TkyFeature *parent = nullptr, *next = nullptr;
    if (TkyFeature* first = c.FindFeature(id, parent, next)) id = first->ID;
  }
  // Only the value 1 enables. The 2 that GetFeatureState answers for a partial feature is not
  // accepted as enabled here. The ID is recorded as a user change only after the service has
  // accepted the new state.
  if (c.Db && c.S.SetFeatureState && c.S.SetFeatureState(*c.Db, id, c.Int(1) == 1))
    c.Db->UserChangedFeatures.insert(id);
  else
    c.Answer = -1;
}

void GetInstallType(TCommand& c) {
  TkyInstallType* next = nullptr;
  // next is filled by the service along with the type found, and is read below only when there is
  // a type.
  TkyInstallType* type = c.Db && c.Db->InstallTypes && c.S.FindInstallType
                             ? c.S.FindInstallType(c.Db->InstallTypes.get(), c.Text(0), next)
                             : nullptr;
  if (!type) {
    c.Answer = -1;
    return;
  }
  c.Add(type->ID);
  c.Add(ParseTextDefault(c.MainContext, c.Sender, type->Name));
  c.Add(ParseTextDefault(c.MainContext, c.Sender, type->Description));
  c.Blocks.AddBool(c.Result, type->Custom);
  c.Add(next ? next->ID : std::string());
}

void SetInstallType(TCommand& c) {
  c.Answer = c.Db && c.S.SetActiveInstallType && c.S.SetActiveInstallType(*c.Db, c.Text(0)) ? 0 : -1;
}

// The password is stored only once it has passed the check, so a refused one leaves the earlier
// password in place. Without a database or a connected check, every password is refused with 1.
void SetPassword(TCommand& c) {
  const std::string password = c.Text(0);
  if (c.Db && c.S.PasswordValid && c.S.PasswordValid(*c.Db, password))
    c.Db->Password = password;
  else
    c.Answer = 1;
}

void GetPcParam(TCommand& c) {
  // The third parameter is the default, which stays when the sender has no configuration. It goes
  // through the same text substitution as a configured value.
  std::string value = c.Text(2);
  if (c.Plugin && c.Plugin->Config) value = c.Plugin->Config->GetParam(c.Text(0), c.Text(1), value);
  c.Add(ParseTextDefault(c.TextContext, c.Sender, value));
}

// Adds one text per group and no count, so the sender learns the number from the size of its
// result block.
void GetPcGroupNames(TCommand& c) {
  std::vector<std::string> names;
  if (c.Plugin && c.Plugin->Config) c.Plugin->Config->GetGroupNames(names);
  for (const std::string& name : names) c.Add(name);
}

void GetPcParamNames(TCommand& c) {
  std::vector<std::string> names;
  if (c.Plugin && c.Plugin->Config) c.Plugin->Config->GetParamNames(c.Text(0), names);
  for (const std::string& name : names) c.Add(name);
}

void GetPcCustomConfig(TCommand& c) {
  // Without a custom configuration nothing is appended, which differs from appending an empty
  // text.
  if (c.Plugin && c.Plugin->CustomConfig) c.Add(c.Plugin->CustomConfig->AsString());
}

void CalcExpression(TCommand& c) {
  std::string value;
  EvaluateText(c.TextContext, c.Sender, c.Text(0), value, c.Int(1), true);
  c.Add(value);
}

void CalcBoolExpression(TCommand& c) {
  c.Answer = EvaluateBool(c.TextContext, c.Sender, c.Text(0), c.Int(1), true) ? 1 : 0;
}

// Answers 0 when the sender is not a plug-in or there is no evaluator.
void RegisterFunction(TCommand& c) {
  TkyEvaluator* evaluator = c.Db ? c.Db->Evaluator() : nullptr;
  if (!c.Plugin || !evaluator) return;
  if (!evaluator->PluginFunctionCaller) {
    // The callback outlives this command, so it captures the host pointer and not c, which is gone
    // once HandleCommand returns. It is installed with the first registration and then serves the
    // functions of all plug-ins, so the host must exist as long as the evaluator can call it.
    TPluginHost* host = &c.Host;
    evaluator->PluginFunctionCaller = [host](const TztFunction& f, const std::vector<std::string>& args,
                                             TkyEvalContext& ctx, std::string& value) {
      host->CallPluginFunction(f, args, ctx, value);
    };
  }
  const int32_t id = evaluator->RegisterFunction(c.Plugin->Serial, c.Text(0), c.Int(1));
  // The sender never sees a negative number: a registration that returns -1 is answered 0.
  c.Answer = id >= 0 ? id : 0;
}

void AddLogRecord(TCommand& c) {
  if (c.S.AddLogRecord) c.S.AddLogRecord(c.Text(0), c.Text(1));
}
void GetInstallIcon(TCommand& c) { c.Answer = c.S.LoadInstallIcon ? c.S.LoadInstallIcon(c.Int(0) != 0) : 0; }
// Tests the password already stored in the database, not one from the params. As in SetPassword, 0
// means valid and 1 means not valid.
void IsPasswordValid(TCommand& c) {
  c.Answer = c.Db && c.S.PasswordValid && c.S.PasswordValid(*c.Db, c.Db->Password) ? 0 : 1;
}
void CalcActions(TCommand& c) {
  if (c.S.RunScriptText) c.Add(c.S.RunScriptText(c.Context, c.Sender, c.Text(0), c.Int(1)));
}
void GetFeatureSize(TCommand& c) { c.Answer = c.FeatureSize(c.Text(0)); }

// Components are summed only when the feature list is missing or empty. With features present but
// no ListSize service the answer is 0, not the component total.
void GetSetupSize(TCommand& c) {
  if (!c.Db) return;
  if (c.Features && c.Features->Count() > 0) {
    c.Answer = c.S.ListSize ? c.S.ListSize(c.Features, true) : 0;
  } else if (c.Db->Components) {
    for (int i = 0; i < c.Db->Components->Count(); ++i) c.Answer += c.Db->Components->Item(i)->Size;
  }
}

void DeleteLogRecord(TCommand& c) {
  const std::string section = c.Text(0);
  if (section.empty()) return;
  // The 1 says that a section was named; it does not depend on what the log service does.
  c.Answer = 1;
  if (c.S.DeleteLogRecord) c.S.DeleteLogRecord(section, c.Text(1));
}

// The cast gives null for an unknown ID too, so both cases leave the answer at 0.
void GetInstallTypeSize(TCommand& c) {
  auto* type = c.Db && c.Db->InstallTypes ? dynamic_cast<TkyInstallType*>(c.Db->InstallTypes->FindByID(c.Text(0)))
                                          : nullptr;
  if (!type || !type->Features) return;
  // The type's own list supplies only the IDs; each size comes from the main feature list. An ID
  // not found there adds 0.
  for (int i = 0; i < type->Features->Count(); ++i) c.Answer += c.FeatureSize(type->Features->Item(i)->ID);
}

// The commands by number, like the built-in functions by name. A command number without an
// entry answers 0.
struct TCommandEntry {
  int32_t Message;
  void (*Handler)(TCommand& c);
};
// Searched from the top and the first match wins, so each number needs just one entry and the
// order is free.
const TCommandEntry kCommands[] = {
    {CM_ABORTINSTALL, AbortInstall},
    {CM_SUSPENDINSTALL, SuspendInstall},
    {CM_RESUMEINSTALL, ResumeInstall},
    {CM_PARSETEXT, ParseTextCommand},
    {CM_GETLANGUAGE, GetLanguage},
    {CM_SETLANGUAGE, SetLanguage},
    {CM_GETVARIABLE, GetVariableCommand},
    {CM_SETVARIABLE, SetVariableCommand},
    {CM_GETFEATURE, GetFeature},
    {CM_GETFEATURESTATE, GetFeatureState},
    {CM_SETFEATURESTATE, SetFeatureState},
    {CM_GETINSTALLTYPE, GetInstallType},
    {CM_SETINSTALLTYPE, SetInstallType},
    {CM_SETPASSWORD, SetPassword},
    {CM_GETPCPARAM, GetPcParam},
    {CM_GETPCGROUPNAMES, GetPcGroupNames},
    {CM_GETPCPARAMNAMES, GetPcParamNames},
    {CM_GETPCCUSTOMCONFIG, GetPcCustomConfig},
    {CM_CALCEXPRESSION, CalcExpression},
    {CM_CALCBOOLEXPRESSION, CalcBoolExpression},
    {CM_REGISTERFUNCTION, RegisterFunction},
    {CM_ADDLOGRECORD, AddLogRecord},
    {CM_GETINSTALLICON, GetInstallIcon},
    {CM_ISPASSWORDVALID, IsPasswordValid},
    {CM_CALCACTIONS, CalcActions},
    {CM_GETFEATURESIZE, GetFeatureSize},
    {CM_GETSETUPSIZE, GetSetupSize},
    {CM_DELETELOGRECORD, DeleteLogRecord},
    {CM_GETINSTALLTYPESIZE, GetInstallTypeSize},
};

}  // namespace

// True means that the number lies among the commands, even when no entry handles it. On false the
// answer is left untouched, and the caller can treat the message as an ordinary one.
bool TPluginHost::HandleCommand(int32_t sender, int32_t message, int32_t params, int32_t& answer,
                                int32_t result) {
  if (!TMessageStore::IsCommand(message)) return false;
  TXMLObject* context = ContextOf(sender);
  // Filled by position: the values must follow the order in which TCommand declares its members.
  TCommand command{*this,
                   services_,
                   database_,
                   blocks_,
                   sender,
                   params,
                   result,
                   answer,
                   context,
                   context ? AsContext(context) : nullptr,
                   database_,
                   plugins_.FindPluginByID(sender),
                   database_ ? database_->Features.get() : nullptr};
  // Must come before the handler runs: many handlers write the answer only on failure, and the
  // size commands add to it.
  answer = 0;
  for (const TCommandEntry& entry : kCommands)
    if (entry.Message == message) {
      entry.Handler(command);
      break;
    }
  return true;
}

}  // namespace ky
