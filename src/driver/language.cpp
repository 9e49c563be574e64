/*
 * Builds the list of selectable languages, switches the run to one of them and fills in message
 * texts. A switch runs in a fixed order: find the table, store the language variables, take the
 * box title, tell the plug-ins and, when InstallMode is 0, set the active install type again.
 */
#include "driver/language.h"

#include "driver/engine.h"
#include "driver/envprobe.h"
#include "driver/envrules.h"
#include "expr/substitute.h"
#include "model/access.h"
#include "model/database.h"
#include "model/installtypes.h"
#include "plugins/events.h"
#include "ui/msgbox.h"

namespace ky {

LanguageList BuildSetupLanguageList(TkyMainDatabase* db) {
  std::vector<LanguageLine> tables;
  for (int i = 0; i < db->Languages->Count(); ++i) {
    auto* t = db->Languages->ItemAs<TkyLngTable>(i);
    if (t->PluginID.empty()) tables.emplace_back(t->LngID, t->InstallName);
  }
  const bool windowsNames = !GetVariableBool(db, "DontUseWindowsLanguageNames", false);
  return BuildLanguageList(tables, windowsNames ? SystemLanguageNames() : std::map<std::string, std::string>(),
                           windowsNames);
}

bool SetLanguage(TEngine& engine, TkyMainDatabase* db, const std::string& languageID) {
  // Checked first, so an unknown language leaves the variables, title and plug-ins as they were.
  if (!db->Languages->FindLanguage(languageID, "")) return false;
  SetVariable(db, "LangID", languageID);
  SetVariableInt(db, "Charset", LanguageCharset(languageID));
  engine.boxes.title = GetVariable(db, "AppName", "Application");
  SendLanguageChanged(engine.host, languageID);
  // Texts and selections follow the language.
  if (GetVariableInt(db, "InstallMode", 0) == 0) SetActiveInstallType(db, db->ActiveInstallType);
  return true;
}

std::string EngineString(TkyMainDatabase* db, int n) { return LanguageString(db, "Strings", std::to_string(n), ""); }

}  // namespace ky

namespace ky {

// The format is read in one pass, so a "%" inside an argument is never taken for a mark. Missing
// arguments insert nothing, surplus ones are ignored, and other uses such as "%d" stay as written:
// "50%% of %s" with "C:" gives "50% of C:".
std::string FormatMessageText(const std::string& format, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == 's') {
        out += next < args.size() ? args[next] : std::string();
        ++next;
        ++i;
        continue;
      }
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

}  // namespace ky
