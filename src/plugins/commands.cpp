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
  if (!feature.Enabled) return 0;
  return feature.Partial ? 2 : 1;
}

}  // namespace

bool TPluginHost::HandleCommand(int32_t sender, int32_t message, int32_t params, int32_t& answer,
                                int32_t result) {
  if (!TMessageStore::IsCommand(message)) return false;
  TkyMessageParamsBlocks& blocks = ParamsBlocks();
  auto text = [&](int32_t index) { return std::string(blocks.GetStr(params, index)); };
  auto integer = [&](int32_t index) { return blocks.GetInt(params, index); };
  auto add = [&](const std::string& value) { blocks.AddStr(result, value); };
  TXMLObject* context = ContextOf(sender);
  TkyContext* textContext = context ? AsContext(context) : nullptr;
  TkyContext* mainContext = database_;
  TPlugin* plugin = plugins_.FindPluginByID(sender);
  THostServices& s = services_;
  TkyFeatures* features = database_ ? database_->Features.get() : nullptr;
  auto findFeature = [&](const std::string& id, TkyFeature*& parent, TkyFeature*& next) -> TkyFeature* {
    if (!features || !s.FindFeature) return nullptr;
    return s.FindFeature(features, id, parent, next);
  };
  auto featureSize = [&](const std::string& id) -> int32_t {
    TkyFeature *parent = nullptr, *next = nullptr;
    TkyFeature* feature = findFeature(id, parent, next);
    return feature && s.FeatureSize ? s.FeatureSize(feature, false) : 0;
  };

  answer = 0;
  switch (message) {
    case CM_ABORTINSTALL:
      Abort();
      break;
    case CM_SUSPENDINSTALL:
      if (s.SuspendInstall) s.SuspendInstall();
      break;
    case CM_RESUMEINSTALL:
      if (s.ResumeInstall) s.ResumeInstall();
      break;
    case CM_PARSETEXT:
      add(ParseTextDefault(textContext, sender, text(0)));
      break;
    case CM_GETLANGUAGE: {
      std::vector<std::pair<std::string, std::string>> languages;
      if (s.LanguageList) languages = s.LanguageList();
      const std::string id = text(0);
      size_t i = 0;
      if (!id.empty())
        while (i < languages.size() && !xmltext::SameText(languages[i].first, id)) ++i;
      if (i >= languages.size()) {
        answer = -1;
        break;
      }
      add(languages[i].first);
      add(languages[i].second);
      add(i + 1 < languages.size() ? languages[i + 1].first : std::string());
      break;
    }
    case CM_SETLANGUAGE:
      answer = s.SetLanguage && s.SetLanguage(text(0)) ? 0 : 1;
      break;
    case CM_GETVARIABLE:
      add(GetVariable(context, text(0), "", sender));
      break;
    case CM_SETVARIABLE:
      SetVariable(context, text(0), text(1));
      break;
    case CM_GETFEATURE: {
      TkyFeature *parent = nullptr, *next = nullptr;
      TkyFeature* feature = findFeature(text(0), parent, next);
      if (!feature) {
        answer = -1;
        break;
      }
      add(feature->ID);
      add(ParseTextDefault(mainContext, sender, feature->Name));
      add(ParseTextDefault(mainContext, sender, feature->Description));
      blocks.AddBool(result, feature->Required);
      add(parent ? parent->ID : std::string());
      add(next ? next->ID : std::string());
      break;
    }
    case CM_GETFEATURESTATE: {
      TkyFeature *parent = nullptr, *next = nullptr;
      TkyFeature* feature = findFeature(text(0), parent, next);
      answer = feature ? FeatureState(*feature) : 0;
      break;
    }
    case CM_SETFEATURESTATE: {
      std::string id = text(0);
      if (id.empty()) {  // the first visible feature: its own ID is what the user changed
        TkyFeature *parent = nullptr, *next = nullptr;
        if (TkyFeature* first = findFeature(id, parent, next)) id = first->ID;
      }
      if (database_ && s.SetFeatureState && s.SetFeatureState(*database_, id, integer(1) == 1)) {
        database_->UserChangedFeatures.insert(id);
      } else {
        answer = -1;
      }
      break;
    }
    case CM_GETINSTALLTYPE: {
      TkyInstallType* next = nullptr;
      TkyInstallType* type = database_ && database_->InstallTypes && s.FindInstallType
                                 ? s.FindInstallType(database_->InstallTypes.get(), text(0), next)
                                 : nullptr;
      if (!type) {
        answer = -1;
        break;
      }
      add(type->ID);
      add(ParseTextDefault(mainContext, sender, type->Name));
      add(ParseTextDefault(mainContext, sender, type->Description));
      blocks.AddBool(result, type->Custom);
      add(next ? next->ID : std::string());
      break;
    }
    case CM_SETINSTALLTYPE:
      answer = database_ && s.SetActiveInstallType && s.SetActiveInstallType(*database_, text(0)) ? 0 : -1;
      break;
    case CM_SETPASSWORD: {
      const std::string password = text(0);
      if (database_ && s.PasswordValid && s.PasswordValid(*database_, password)) {
        database_->Password = password;
      } else {
        answer = 1;
      }
      break;
    }
    case CM_GETPCPARAM: {
      std::string value = text(2);
      if (plugin && plugin->Config) value = plugin->Config->GetParam(text(0), text(1), value);
      add(ParseTextDefault(textContext, sender, value));
      break;
    }
    case CM_GETPCGROUPNAMES: {
      std::vector<std::string> names;
      if (plugin && plugin->Config) plugin->Config->GetGroupNames(names);
      for (const std::string& name : names) add(name);
      break;
    }
    case CM_GETPCPARAMNAMES: {
      std::vector<std::string> names;
      if (plugin && plugin->Config) plugin->Config->GetParamNames(text(0), names);
      for (const std::string& name : names) add(name);
      break;
    }
    case CM_GETPCCUSTOMCONFIG:
      if (plugin && plugin->CustomConfig) add(plugin->CustomConfig->AsString());
      break;
    case CM_CALCEXPRESSION: {
      std::string value;
      EvaluateText(textContext, sender, text(0), value, integer(1), true);
      add(value);
      break;
    }
    case CM_CALCBOOLEXPRESSION:
      answer = EvaluateBool(textContext, sender, text(0), integer(1), true) ? 1 : 0;
      break;
    case CM_REGISTERFUNCTION: {
      TkyEvaluator* evaluator = database_ ? database_->Evaluator() : nullptr;
      if (!plugin || !evaluator) break;
      if (!evaluator->PluginFunctionCaller)
        evaluator->PluginFunctionCaller = [this](const TztFunction& f, const std::vector<std::string>& args,
                                                 TkyEvalContext& ctx, std::string& value) {
          CallPluginFunction(f, args, ctx, value);
        };
      int32_t id = evaluator->RegisterFunction(plugin->Serial, text(0), integer(1));
      answer = id >= 0 ? id : 0;
      break;
    }
    case CM_ADDLOGRECORD:
      if (s.AddLogRecord) s.AddLogRecord(text(0), text(1));
      break;
    case CM_GETINSTALLICON:
      answer = s.LoadInstallIcon ? s.LoadInstallIcon(integer(0) != 0) : 0;
      break;
    case CM_ISPASSWORDVALID:
      answer = database_ && s.PasswordValid && s.PasswordValid(*database_, database_->Password) ? 0 : 1;
      break;
    case CM_CALCACTIONS:
      if (s.RunScriptText) add(s.RunScriptText(context, sender, text(0), integer(1)));
      break;
    case CM_GETFEATURESIZE:
      answer = featureSize(text(0));
      break;
    case CM_GETSETUPSIZE:
      if (!database_) break;
      if (features && features->Count() > 0) {
        answer = s.ListSize ? s.ListSize(features, true) : 0;
      } else if (database_->Components) {
        for (int i = 0; i < database_->Components->Count(); ++i) answer += database_->Components->Item(i)->Size;
      }
      break;
    case CM_DELETELOGRECORD: {
      const std::string section = text(0);
      if (section.empty()) break;
      answer = 1;
      if (s.DeleteLogRecord) s.DeleteLogRecord(section, text(1));
      break;
    }
    case CM_GETINSTALLTYPESIZE: {
      auto* type = database_ && database_->InstallTypes
                       ? dynamic_cast<TkyInstallType*>(database_->InstallTypes->FindByID(text(0)))
                       : nullptr;
      if (!type || !type->Features) break;
      for (int i = 0; i < type->Features->Count(); ++i) answer += featureSize(type->Features->Item(i)->ID);
      break;
    }
    default:
      break;
  }
  return true;
}

}  // namespace ky
