/*
 * Turns a text key into the words the wizard shows. A key first goes to the engine as a bracketed
 * reference; if that comes back unresolved, the built-in English or German entry is used, and the
 * result is kept in a cache until the language is set again. Values such as sizes and file names
 * are put into numbered placeholders afterwards, so the cached text stays reusable. Sizes in
 * kilobytes are turned into readable strings here too. The language should be set before the first
 * lookup, because it decides which built-in column is read.
 */
#include "texts.h"

#include <string.h>

#include "engine.h"

namespace wizard {

namespace {

// [\n] is a line break for the engine's substitution; {0} is a value the wizard fills in.
const std::vector<TTextDefault> kTexts = {
    {"Caption", "%AppName% Setup", "Installation von %AppName%"},
    {"Product", "%AppName% %AppVersion%", "%AppName% %AppVersion%"},
    {"Back", "< &Back", "< &Zurück"},
    {"Next", "&Next >", "&Weiter >"},
    {"Cancel", "Cancel", "Abbrechen"},
    {"Install", "&Install", "&Installieren"},
    {"Remove", "&Remove", "&Entfernen"},
    {"Repair", "&Repair", "&Reparieren"},
    {"Change", "&Change", "Ä&ndern"},
    {"Finish", "&Finish", "&Fertig stellen"},
    {"Browse", "B&rowse...", "&Durchsuchen..."},
    {"OK", "OK", "OK"},
    {"CancelQuestion", "Do you really want to cancel the setup of %AppName%?",
     "Möchten Sie die Installation von %AppName% wirklich abbrechen?"},
    {"LanguageTitle", "Language", "Sprache"},
    {"LanguageSubtitle", "Choose the language of the setup.", "Wählen Sie die Sprache der Installation."},
    {"LanguageText", "&Language of the setup:", "&Sprache der Installation:"},
    {"MaintenanceTitle", "Change, repair or remove", "Ändern, reparieren oder entfernen"},
    {"MaintenanceSubtitle", "%AppName% is already installed on this computer.",
     "%AppName% ist bereits auf diesem Computer installiert."},
    {"MaintenanceText", "What do you want to do?", "Was möchten Sie tun?"},
    {"MaintenanceModify", "&Modify: add or remove features", "Ä&ndern: Funktionen hinzufügen oder entfernen"},
    {"MaintenanceRepair", "&Repair: install the installed features again",
     "&Reparieren: die installierten Funktionen erneut installieren"},
    {"MaintenanceRemove", "R&emove %AppName% from this computer", "%AppName% von diesem Computer &entfernen"},
    {"WelcomeTitle", "Welcome", "Willkommen"},
    {"WelcomeSubtitle", "The setup of %AppName% %AppVersion%", "Die Installation von %AppName% %AppVersion%"},
    {"WelcomeText",
     "This wizard installs %AppName% %AppVersion% on your computer.[\\n][\\n]Close other programs before you "
     "continue. Click Next to continue or Cancel to leave the setup.",
     "Dieser Assistent installiert %AppName% %AppVersion% auf Ihrem Computer.[\\n][\\n]Schließen Sie andere "
     "Programme, bevor Sie fortfahren. Klicken Sie auf Weiter, um fortzufahren, oder auf Abbrechen, um die "
     "Installation zu beenden."},
    {"LicenseTitle", "License agreement", "Lizenzvereinbarung"},
    {"LicenseSubtitle", "Please read the license agreement.", "Bitte lesen Sie die Lizenzvereinbarung."},
    {"LicenseAccept", "I &accept the agreement", "Ich &akzeptiere die Vereinbarung"},
    {"LicenseDecline", "I &do not accept the agreement", "Ich akzeptiere die Vereinbarung &nicht"},
    {"LicenseMissing", "The license file {0} cannot be read.", "Die Lizenzdatei {0} kann nicht gelesen werden."},
    {"PasswordTitle", "Password", "Kennwort"},
    {"PasswordSubtitle", "This setup is protected by a password.", "Diese Installation ist durch ein Kennwort geschützt."},
    {"PasswordText", "&Password:", "&Kennwort:"},
    {"PasswordWrong", "The password is not correct. Please try again.",
     "Das Kennwort ist nicht richtig. Bitte versuchen Sie es noch einmal."},
    {"FolderTitle", "Install folder", "Zielordner"},
    {"FolderSubtitle", "Where should %AppName% be installed?", "Wohin soll %AppName% installiert werden?"},
    {"FolderText", "&Folder:", "&Ordner:"},
    {"FolderBrowse", "Choose the folder for %AppName%:", "Wählen Sie den Ordner für %AppName%:"},
    {"SpaceRequired", "Space required: {0}", "Benötigter Speicherplatz: {0}"},
    {"SpaceFree", "Space free on the drive: {0}", "Freier Speicherplatz auf dem Laufwerk: {0}"},
    {"FolderEmpty", "Please enter the folder to install into.", "Bitte geben Sie den Zielordner an."},
    {"FolderNoRoom", "The drive of the folder {0} does not have enough free space: {1} are needed, {2} are free.",
     "Das Laufwerk des Ordners {0} hat nicht genug freien Speicherplatz: {1} werden benötigt, {2} sind frei."},
    {"TypeTitle", "Setup type", "Installationsart"},
    {"TypeSubtitle", "Choose the setup type that suits you best.", "Wählen Sie die passende Installationsart."},
    {"FeaturesTitle", "Features", "Funktionen"},
    {"FeaturesSubtitle", "Choose the features to install.", "Wählen Sie die zu installierenden Funktionen."},
    {"FeaturesText", "Click a check box, or press the space bar, to add or leave out a feature.",
     "Klicken Sie auf ein Kästchen oder drücken Sie die Leertaste, um eine Funktion hinzuzufügen oder wegzulassen."},
    {"FeatureSize", "This feature needs {0}.", "Diese Funktion benötigt {0}."},
    {"SpaceTotal", "Space required in all: {0}", "Insgesamt benötigter Speicherplatz: {0}"},
    {"ReadyTitle", "Ready to install", "Bereit zur Installation"},
    {"ReadySubtitle", "The setup has all it needs to install %AppName%.",
     "Die Installation hat alle Angaben, um %AppName% zu installieren."},
    {"ReadyText", "Click Install to begin, or Back to review your choices.",
     "Klicken Sie auf Installieren, um zu beginnen, oder auf Zurück, um Ihre Angaben zu ändern."},
    {"ReadyRemoveTitle", "Ready to remove", "Bereit zum Entfernen"},
    {"ReadyRemoveText", "Click Remove to remove %AppName% and all its features from this computer.",
     "Klicken Sie auf Entfernen, um %AppName% mit allen Funktionen von diesem Computer zu entfernen."},
    {"ReadyRepairTitle", "Ready to repair", "Bereit zur Reparatur"},
    {"ReadyRepairText", "Click Repair to install the installed features of %AppName% again.",
     "Klicken Sie auf Reparieren, um die installierten Funktionen von %AppName% erneut zu installieren."},
    {"ReadyModifyTitle", "Ready to change", "Bereit zum Ändern"},
    {"ReadyModifyText", "Click Change to add and remove the features you chose.",
     "Klicken Sie auf Ändern, um die gewählten Funktionen hinzuzufügen und zu entfernen."},
    {"SummaryFolder", "Install folder:", "Zielordner:"},
    {"SummaryType", "Setup type:", "Installationsart:"},
    {"SummaryFeatures", "Features:", "Funktionen:"},
    {"SummarySpace", "Space required:", "Benötigter Speicherplatz:"},
    {"ProgressTitle", "Installing", "Installation läuft"},
    {"ProgressSubtitle", "Please wait while %AppName% is installed.",
     "Bitte warten Sie, während %AppName% installiert wird."},
    {"ProgressRemoveTitle", "Removing", "Entfernen läuft"},
    {"ProgressRemoveSubtitle", "Please wait while %AppName% is removed.",
     "Bitte warten Sie, während %AppName% entfernt wird."},
    {"ProgressStart", "Preparing the installation...", "Die Installation wird vorbereitet..."},
    {"FinishTitle", "Setup completed", "Installation abgeschlossen"},
    {"FinishText", "%AppName% has been installed on your computer.[\\n][\\n]Click Finish to close the setup.",
     "%AppName% wurde auf Ihrem Computer installiert.[\\n][\\n]Klicken Sie auf Fertig stellen, um die "
     "Installation zu beenden."},
    {"FinishRemoveTitle", "Removal completed", "Entfernen abgeschlossen"},
    {"FinishRemoveText", "%AppName% has been removed from your computer.",
     "%AppName% wurde von Ihrem Computer entfernt."},
    {"FailTitle", "Setup failed", "Installation fehlgeschlagen"},
    {"FailText",
     "%AppName% has not been installed. The changes the setup made have been undone.[\\n][\\n]Click Finish to "
     "close the setup.",
     "%AppName% wurde nicht installiert. Die Änderungen der Installation wurden rückgängig gemacht.[\\n][\\n]"
     "Klicken Sie auf Fertig stellen, um die Installation zu beenden."},
    {"FailRemoveText", "%AppName% has not been removed completely.", "%AppName% wurde nicht vollständig entfernt."},
    {"ConflictCaption", "File conflict", "Dateikonflikt"},
    {"ConflictText", "The file on this computer is newer than the one the setup brings:[\\n]{0}[\\n][\\n]"
                     "Keep the file on this computer?",
     "Die Datei auf diesem Computer ist neuer als die der Installation:[\\n]{0}[\\n][\\n]Die Datei auf diesem "
     "Computer behalten?"},
    {"ConflictKeep", "&Keep", "&Behalten"},
    {"ConflictOverwrite", "&Overwrite", "Ü&berschreiben"},
    {"ConflictKeepAll", "Keep &all", "&Alle behalten"},
    {"ConflictOverwriteAll", "Overwrite a&ll", "A&lle überschreiben"},
    {"PackageCaption", "Package file needed", "Paketdatei benötigt"},
    {"PackageText", "The setup needs the file {0}. Insert its disk or choose the folder that holds it.",
     "Die Installation benötigt die Datei {0}. Legen Sie den Datenträger ein oder wählen Sie den Ordner, der sie "
     "enthält."},
    {"RebootText", "Your computer must be restarted to complete the setup of %AppName%. Restart now?",
     "Ihr Computer muss neu gestartet werden, um die Installation von %AppName% abzuschließen. Jetzt neu starten?"},
};

}  // namespace

// Hands out a reference to the table itself, not a copy. The table is filled when the DLL's static
// objects are constructed, so static initialisers in other source files must not rely on it.
const std::vector<TTextDefault>& DefaultTexts() { return kTexts; }

// Selects the built-in column and makes later lookups ask the engine again. Texts already on a
// page do not change; they follow when a page is next built. An empty ID counts as not set yet:
// OpenWindow then fills it from LangID.
void TTexts::SetLanguage(const std::string& languageID) {
  language_ = languageID;
  // Cached texts belong to the language they were looked up in. Without this, keys already used
  // would stay in the old one.
  cache_.clear();
}

// Looks in the cache, then asks the engine, then the built-in table. The cached text has its
// variables already substituted, so a variable that changes later does not show in a known key
// until SetLanguage is called.
std::string TTexts::Get(const char* key) {
  // A linear search is enough, as the cache holds one entry per key used.
  for (const auto& entry : cache_)
    if (entry.first == key) return entry.second;
  // The key Next is asked for as [Next].
  const std::string reference = std::string("[") + key + "]";
  std::string text = engine_.Parse(reference);
  // Getting the reference back unchanged is taken to mean that the project has no text for the
  // key. An override that resolves to an empty string differs from the reference, so it is used
  // and the default is not.
  if (lstrcmpiA(text.c_str(), reference.c_str()) == 0) {
    // DEU in either case selects German; other languages, and an empty ID, fall back to English.
    const bool german = lstrcmpiA(language_.c_str(), "DEU") == 0;
    // A key missing from the table too is shown as its bracketed name, which makes a mistyped key
    // visible on the page.
    text = reference;
    for (const TTextDefault& d : kTexts)
      if (strcmp(d.key, key) == 0) {
        // Defaults need the engine's substitution as well, for their %AppName% variables and [\n]
        // line breaks.
        text = engine_.Parse(german ? d.german : d.english);
        break;
      }
  }
  // The fallback is cached like an override, so the engine is asked once per key and language.
  cache_.emplace_back(key, text);
  return cache_.back().second;
}

// Copies the text in a single pass and replaces {0} to {9}. Inserted values are not scanned again,
// so a folder name that itself contains {1} comes out unchanged.
std::string FormatText(const std::string& text, std::initializer_list<std::string> args) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The length test comes before text[i + 2] is read; a placeholder at the very end still
    // passes, as in "{0}" with i = 0 and size 3. Longer numbers such as {12} do not match and are
    // copied as they stand.
    if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}' && text[i + 1] >= '0' && text[i + 1] <= '9') {
      const size_t n = static_cast<size_t>(text[i + 1] - '0');
      // A number without an argument inserts nothing, so its placeholder disappears: with one
      // argument, "{0} of {1}" ends after "of ".
      if (n < args.size()) out += *(args.begin() + n);
      // Together with the loop's own step this passes the three characters of the placeholder.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The arguments go in after the engine's substitution, so percent signs or brackets in a file name
// are not taken for variables or references.
std::string TTexts::Format(const char* key, std::initializer_list<std::string> args) {
  return FormatText(Get(key), args);
}

// Sizes below 10240 KB are given in whole kilobytes without a thousands separator, so 1234 gives
// "1234 KB". From 10240 on they are given in MB with one decimal. Unknown sizes, marked by -1,
// have to be handled by the caller, as UpdateSpace does.
std::string FormatSize(long long kilobytes) {
  char buf[64];
  if (kilobytes < 10240) {
    // wsprintfA has no floating point formats, which is why both branches work with integers.
    wsprintfA(buf, "%d KB", static_cast<int>(kilobytes));
  } else {
    // Counts tenths of a megabyte; adding 512, half the divisor, rounds to the nearest. For 12595
    // KB, (125950 + 512) / 1024 gives 123, shown as "12.3 MB"; 10240 KB gives 100, shown as "10.0
    // MB". The product is formed in 64 bits, so large drives do not overflow it.
    const long long tenths = (kilobytes * 10 + 512) / 1024;
    // The quotient and remainder by 10 are the digits before and after the point, which stays a
    // point in German too.
    wsprintfA(buf, "%d.%d MB", static_cast<int>(tenths / 10), static_cast<int>(tenths % 10));
  }
  return buf;
}

}  // namespace wizard
