// The wizard's texts. Each has a key; the project may override it in a language table whose
// PluginID is "wizard" (or in the shared table); otherwise the built-in English or German
// default applies. Texts go through the engine's substitution, so %AppName% and the like work.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace wizard {

class TEngine;

struct TTextDefault {
  const char* key;
  const char* english;
  const char* german;
};

// The built-in table (texts.cpp), for the documentation and tests.
const std::vector<TTextDefault>& DefaultTexts();

class TTexts {
public:
  explicit TTexts(TEngine& engine) : engine_(engine) {}
  void SetLanguage(const std::string& languageID);  // clears the cache
  const std::string& Language() const { return language_; }
  // The text of a key, looked up once per language.
  std::string Get(const char* key);
  // Get with {0}, {1}, ... replaced by the arguments.
  std::string Format(const char* key, std::initializer_list<std::string> args);

private:
  TEngine& engine_;
  std::string language_;
  std::vector<std::pair<std::string, std::string>> cache_;
};

// "1,234 KB" / "12.3 MB" for a size in kilobytes.
std::string FormatSize(long long kilobytes);
std::string FormatText(const std::string& text, std::initializer_list<std::string> args);

}  // namespace wizard
