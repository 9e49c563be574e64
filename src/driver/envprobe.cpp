/*
 * Asks Windows for its folders, locale abbreviations and language names, screen size, environment
 * and one optional user32 entry. A folder lookup goes from the shell to a fallback entry and ends
 * at the Windows folder. The language functions enumerate the installed locales afresh on each
 * call and read their properties one by one. A failed query gives empty text, a default or null
 * rather than an error.
 */
#include "driver/envprobe.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sys/paths.h"
#include "sys/sysinfo.h"
#include "sys/win.h"

#include <shlobj.h>

namespace ky {

// The order matters: `fallback` holds positions in this table, and SpecialFolder takes the same
// index. CommonDesktop falls back to 0 (Desktop), LocalAppData to 14 (AppData). The fallback
// targets have -1 themselves, so the recursion goes one step deep.
const SpecialFolderEntry kSpecialFolders[kSpecialFolderCount] = {
    {"Desktop", 0x10, -1, nullptr},         {"Fonts", 0x14, -1, nullptr},
    {"NetHood", 0x13, -1, nullptr},         {"Personal", 0x05, -1, nullptr},
    {"ProgramsMenu", 0x02, -1, nullptr},    {"Recent", 0x08, -1, nullptr},
    {"SendTo", 0x09, -1, nullptr},          {"StartMenu", 0x0B, -1, nullptr},
    {"StartupMenu", 0x07, -1, nullptr},     {"Templates", 0x15, -1, nullptr},
    {"CommonStartMenu", 0x16, 7, nullptr},  {"CommonProgramsMenu", 0x17, 4, nullptr},
    {"CommonStartupMenu", 0x18, 8, nullptr}, {"CommonDesktop", 0x19, 0, nullptr},
    {"AppData", 0x1A, -1, "Application Data"}, {"CommonAppData", 0x23, 14, nullptr},
    {"LocalAppData", 0x1C, 14, nullptr},
};

std::string WindowsFolder() {
  char buf[MAX_PATH + 1] = {};
  // A result above MAX_PATH is the size needed, not a length written, so it gives an empty string
  // just as a failure (0) does.
  UINT n = GetWindowsDirectoryA(buf, MAX_PATH);
  return RemoveBackslash(std::string(buf, n > MAX_PATH ? 0 : n));
}

std::string SystemFolder() {
  char buf[MAX_PATH + 1] = {};
  UINT n = GetSystemDirectoryA(buf, MAX_PATH);
  return RemoveBackslash(std::string(buf, n > MAX_PATH ? 0 : n));
}

static std::string ShellFolder(int csidl) {
  char buf[MAX_PATH + 1] = {};
  if (!SHGetSpecialFolderPathA(nullptr, buf, csidl, FALSE)) return std::string();
  return buf;
}

std::string SpecialFolder(int index) {
  if (index < 0 || index >= kSpecialFolderCount) return std::string();
  const SpecialFolderEntry& e = kSpecialFolders[index];
  std::string path = ShellFolder(e.csidl);
  // The fallback entry resolves completely, its own default name included: when the shell knows
  // neither folder, CommonAppData becomes the Windows folder + "\Application Data".
  if (path.empty() && e.fallback >= 0) path = SpecialFolder(e.fallback);
  if (path.empty()) path = WindowsFolder() + (e.defaultName ? std::string("\\") + e.defaultName : std::string());
  return path;
}

static std::string LocaleText(LCID lcid, LCTYPE type) {
  char buf[256] = {};
  int n = GetLocaleInfoA(lcid, type, buf, sizeof buf);
  return n > 0 ? std::string(buf) : std::string();
}

std::string UserLanguageID() { return UpperCase(LocaleText(GetUserDefaultLCID(), LOCALE_SABBREVLANGNAME)); }
std::string SystemLanguageID() { return UpperCase(LocaleText(GetSystemDefaultLCID(), LOCALE_SABBREVLANGNAME)); }

namespace {

// The list the running enumeration of this thread fills (the callback has no argument of
// its own to carry it).
thread_local std::vector<LCID>* t_locales = nullptr;

BOOL CALLBACK CollectLocale(LPSTR text) {
  // Locale identifiers arrive as hexadecimal text: "00000409" becomes 0x409.
  if (t_locales) t_locales->push_back(static_cast<LCID>(std::strtoul(text, nullptr, 16)));
  return TRUE;
}

std::vector<LCID> InstalledLocales() {
  std::vector<LCID> locales;
  t_locales = &locales;
  EnumSystemLocalesA(CollectLocale, LCID_INSTALLED);
  // The enumeration has finished by now, and the pointer must not outlive the local vector.
  t_locales = nullptr;
  return locales;
}

}  // namespace

int LanguageCharset(const std::string& languageID) {
  for (LCID lcid : InstalledLocales()) {
    if (!SameText(LocaleText(lcid, LOCALE_SABBREVLANGNAME), languageID)) continue;
    std::string cp = LocaleText(lcid, LOCALE_IDEFAULTANSICODEPAGE);
    CHARSETINFO info{};
    // With TCI_SRCCODEPAGE the code page number itself travels in the pointer argument: "1252" is
    // passed as the value 1252, not as an address.
    if (!cp.empty() &&
        TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(std::strtoul(cp.c_str(), nullptr, 10))),
                             &info, TCI_SRCCODEPAGE))
      return static_cast<int>(info.ciCharset);
    // The first locale with this abbreviation decides; later ones are not tried.
    return 1;
  }
  return 1;
}

std::map<std::string, std::string> SystemLanguageNames() {
  std::map<std::string, std::string> names;
  const bool nt = GetSystemInfo().platform == OsPlatform::NT;
  for (LCID lcid : InstalledLocales()) {
    std::string abbreviation = UpperCase(LocaleText(lcid, LOCALE_SABBREVLANGNAME));
    if (abbreviation.empty()) continue;
    std::string name;
    if (nt) {
      // The ANSI call would convert with the locale's own code page; wide text converted with
      // CP_ACP gives the name in the system's.
      wchar_t wide[256] = {};
      if (GetLocaleInfoW(lcid, LOCALE_SLANGUAGE, wide, 256) <= 0) continue;
      char narrow[512] = {};
      WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr);
      name = narrow;
    } else {
      name = LocaleText(lcid, LOCALE_SLANGUAGE);
      if (name.empty()) continue;
    }
    // Locales that share an abbreviation overwrite each other, so the last one enumerated gives
    // the name.
    names[abbreviation] = name;
  }
  return names;
}

ScreenFacts Screen() {
  ScreenFacts s;
  s.width = GetSystemMetrics(SM_CXSCREEN);
  s.height = GetSystemMetrics(SM_CYSCREEN);
  HDC dc = GetDC(nullptr);
  s.colorBits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(nullptr, dc);
  return s;
}

std::vector<std::string> EnvironmentEntries() {
  std::vector<std::string> entries;
  char* block = GetEnvironmentStringsA();
  if (!block) return entries;
  // The entries lie back to back, each ended by a null; an empty one ends the block.
  for (const char* p = block; *p; p += std::strlen(p) + 1) {
    std::string entry(p);
    std::vector<char> ansi(entry.size() + 1, '\0');
    OemToCharBuffA(entry.c_str(), ansi.data(), static_cast<DWORD>(entry.size()));
    entries.emplace_back(ansi.data(), entry.size());
  }
  FreeEnvironmentStringsA(block);
  // Sorted without regard to case, as a sorted string list of the system would be.
  std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    return lstrcmpiA(a.c_str(), b.c_str()) < 0;
  });
  return entries;
}

}  // namespace ky

namespace ky {

void* LayeredWindowEntry() {
  // The initialiser runs once, and later calls return the stored result, null included. Looking
  // the entry up by name lets the program start where user32 does not export it.
  static void* const entry = [] {
    const OsKind kind = GetSystemInfo().kind;
    if (kind != OsKind::Win2000 && kind != OsKind::WinXP) return static_cast<void*>(nullptr);
    HMODULE user32 = GetModuleHandleA("user32.dll");
    return user32 ? reinterpret_cast<void*>(GetProcAddress(user32, "SetLayeredWindowAttributes")) : nullptr;
  }();
  return entry;
}

}  // namespace ky
