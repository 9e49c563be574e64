// The setup's languages: the list offered to the plug-ins and the choice of one.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ky {

class TEngine;
class TkyMainDatabase;

using LanguageList = std::vector<std::pair<std::string, std::string>>;  // identifier, display name

// One line per shared language table, display names replaced by the system's names unless
// "DontUseWindowsLanguageNames" is true.
LanguageList BuildSetupLanguageList(TkyMainDatabase* db);

// Selects the language: "LangID", "Charset", the title of the engine's boxes, EV_LANGUAGECHANGED
// through the engine's host. False when the project has no shared table for it.
bool SetLanguage(TEngine& engine, TkyMainDatabase* db, const std::string& languageID);

// The language text Strings.n of the main database.
std::string EngineString(TkyMainDatabase* db, int n);

}  // namespace ky

namespace ky {
// A message text with "%s" replaced by the arguments in order ("%%" stands for "%").
std::string FormatMessageText(const std::string& format, const std::vector<std::string>& args);
}  // namespace ky
