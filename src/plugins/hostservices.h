// What the plug-in host's sender and commands need from parts of the engine outside the host:
// the event-script runner, the feature and install-type rules, sizes, the password check,
// the language switch and list, the install log and the installation's worker threads.
//
// Each service is a replaceable function. DefaultHostServices() connects the engine's own
// implementations where they exist; a service left empty answers as the command does for
// an unknown target (see commands.cpp), so the host builds and runs before every part of the
// engine is there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/database.h"
#include "model/enums.h"

namespace ky {

struct THostServices {
  // The scripts of `eventID` in the main database whose WhenHandle is `whenHandle`, run in
  // `context` (a package or the main database) for `pluginContext`; the last answer.
  std::function<int32_t(TkyMainDatabase& database, TXMLObject* context, int32_t pluginContext, bool toAll,
                        TkyEventWhenHandle whenHandle, const std::string& eventID)>
      RunEvents;
  // True when the main database may hold a script of `eventID` (RunEvents could run one).
  // Without it, every event is taken to have scripts.
  std::function<bool(const TkyMainDatabase& database, const std::string& eventID)> HasEvents;
  // Runs the statements of an "actions" element given as XML text; the value they return.
  std::function<std::string(TXMLObject* context, int32_t pluginContext, const std::string& text, int32_t extra)>
      RunScriptText;

  // Features: the visible feature `id` ("" for the first) of the main feature list, with its
  // parent (left unchanged at the top) and the next feature in tree order.
  std::function<TkyFeature*(TkyFeatures* list, const std::string& id, TkyFeature*& parent, TkyFeature*& next)>
      FindFeature;
  std::function<bool(TkyMainDatabase& database, const std::string& id, bool enable)> SetFeatureState;
  std::function<TkyInstallType*(TkyInstallTypes* types, const std::string& id, TkyInstallType*& next)>
      FindInstallType;
  std::function<bool(TkyMainDatabase& database, const std::string& id)> SetActiveInstallType;
  std::function<int32_t(TkyFeature* feature, bool onlyEnabled)> FeatureSize;
  std::function<int32_t(TkyFeatures* list, bool onlyEnabled)> ListSize;

  // True when `password` passes the project's password check (also when it has none).
  std::function<bool(TkyMainDatabase& database, const std::string& password)> PasswordValid;

  // The language switch of the driver (true when a table has the identifier) and the list of
  // available languages as (identifier, display name) in order.
  std::function<bool(const std::string& languageID)> SetLanguage;
  std::function<std::vector<std::pair<std::string, std::string>>()> LanguageList;

  // The install log: a record "key=value" added to a section (when logging is on), and a key
  // or, for an empty key, a whole section deleted from the log file.
  std::function<void(const std::string& section, const std::string& record)> AddLogRecord;
  std::function<void(const std::string& section, const std::string& key)> DeleteLogRecord;

  // The worker threads of the file pass and of the uninstallation pass.
  std::function<void()> SuspendInstall;
  std::function<void()> ResumeInstall;

  // A new handle of the setup's icon "MAINICON", 16x16 when small, else 32x32.
  std::function<int32_t(bool small)> LoadInstallIcon;

  // The engine-wide abort flag (the run state's); the host keeps its own when none is given.
  bool* AbortFlag = nullptr;
};

// The engine's implementations that are available in this build.
THostServices DefaultHostServices();

}  // namespace ky
