// What the running Windows system says about itself: folders, languages, screen, environment.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ky {

constexpr int kSpecialFolderCount = 17;

struct SpecialFolderEntry {
  const char* variable;
  int csidl;
  int fallback;             // index of the fallback entry, -1 for none
  const char* defaultName;  // under the Windows folder, nullptr for none
};
extern const SpecialFolderEntry kSpecialFolders[kSpecialFolderCount];

// The folder of entry index (0..16): the shell's path, else the fallback entry's, else the
// Windows folder + "\" + the default name (the Windows folder itself when there is none).
std::string SpecialFolder(int index);

std::string WindowsFolder();  // without trailing backslash
std::string SystemFolder();

// Three-letter language identifiers ("ENU") of the user and the system default locales.
std::string UserLanguageID();
std::string SystemLanguageID();

// The Windows character set of a language identifier; 1 (default) when none is found.
int LanguageCharset(const std::string& languageID);

// Upper-cased abbreviation -> the locale's language name, for every installed locale.
std::map<std::string, std::string> SystemLanguageNames();

struct ScreenFacts {
  int width = 0, height = 0, colorBits = 0;
};
ScreenFacts Screen();

// The screen's facts, found out when first asked for: asking loads the display driver, which
// a run that never reads them does not need. Asked from any thread.
class TScreenProbe {
public:
  ScreenFacts Facts() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!known_) facts_ = Screen(), known_ = true;
    return facts_;
  }

private:
  std::mutex lock_;
  bool known_ = false;
  ScreenFacts facts_;
};

// The special folders (SpecialFolder), each asked of the shell when first wanted: the shell's
// library costs every start that reads none of them. Asked from any thread.
class TSpecialFolderProbe {
public:
  std::string Folder(int index) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!known_[index]) folders_[index] = SpecialFolder(index), known_[index] = true;
    return folders_[index];
  }

private:
  std::mutex lock_;
  bool known_[kSpecialFolderCount] = {};
  std::string folders_[kSpecialFolderCount];
};

// The process environment as "NAME=value" entries converted from OEM to ANSI, sorted.
std::vector<std::string> EnvironmentEntries();

}  // namespace ky

namespace ky {
// The layered-window opacity entry of "user32.dll" for the splash, looked up once: present only
// on Windows 2000 and XP (the splash is opaque elsewhere).
void* LayeredWindowEntry();
}  // namespace ky
