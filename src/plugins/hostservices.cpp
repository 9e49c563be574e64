#include "plugins/hostservices.h"

#include "model/actions.h"
#include "model/features.h"
#include "model/installtypes.h"

namespace ky {

// The model's script runner, feature and install-type rules and sizes. The password check,
// the language switch and list, the install log, the worker threads and the icon belong to
// the driver, the package layer and the installation engine, which connect them.
THostServices DefaultHostServices() {
  THostServices s;
  s.RunEvents = [](TkyMainDatabase& database, TXMLObject* context, int32_t pluginContext, bool toAll,
                   TkyEventWhenHandle whenHandle, const std::string& eventID) {
    return RunEvents(database.Events.get(), context, pluginContext, toAll, whenHandle, eventID);
  };
  s.HasEvents = [](const TkyMainDatabase& database, const std::string& eventID) {
    return HasEvents(database.Events.get(), eventID);
  };
  s.RunScriptText = [](TXMLObject* context, int32_t pluginContext, const std::string& text, int32_t extra) {
    std::string result;
    RunScriptText(context, pluginContext, text, result, extra);
    return result;
  };
  s.FindFeature = [](TkyFeatures* list, const std::string& id, TkyFeature*& parent, TkyFeature*& next) {
    return FindFeature(list, id, parent, next);
  };
  s.SetFeatureState = [](TkyMainDatabase& database, const std::string& id, bool enable) {
    return SetFeatureState(&database, id, enable);
  };
  s.FindInstallType = [](TkyInstallTypes* types, const std::string& id, TkyInstallType*& next) {
    return FindInstallType(types, id, next);
  };
  s.SetActiveInstallType = [](TkyMainDatabase& database, const std::string& id) {
    return SetActiveInstallType(&database, id);
  };
  s.FeatureSize = [](TkyFeature* feature, bool onlyEnabled) { return FeatureSize(feature, onlyEnabled); };
  s.ListSize = [](TkyFeatures* list, bool onlyEnabled) { return ListSize(list, onlyEnabled); };
  return s;
}

}  // namespace ky
