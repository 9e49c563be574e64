/*
 * Steers the preparation phase through one TPrepareState that its callbacks share. The before-file
 * step chooses a target or ends the phase, the after-file step reacts to the splash bitmap, and
 * the progress step adds up bytes in Done. Hooks may be left empty: each is tested before its
 * call, and an unset visibility hook counts as not visible.
 */
#include "package/prepare.h"

#include <cctype>

#include "sys/paths.h"

namespace ky {
namespace {

// The name without its extension (the part after the last dot of the last path part).
std::string WithoutExtension(const std::string& name) {
  size_t slash = name.find_last_of("\\/");
  size_t dot = name.find_last_of('.');
  // A dot before the last slash belongs to a folder, so "a.b\c" stays whole.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

bool IsDataEntryName(const std::string& name) { return name.size() >= 5 && SameText(name.substr(0, 5), "data\\"); }

int BeforePrepareFile(TPrepareState& s, const std::string& entryName, std::string& destination) {
  if (!s.Quiet && !s.NoPresetup && s.Total > 0 && !(s.Hooks.PresetupVisible && s.Hooks.PresetupVisible())) {
    std::string base = WithoutExtension(entryName);
    if (!SameText(base, "splash") && !SameText(base, "presetup") && s.Hooks.ShowPresetup) s.Hooks.ShowPresetup();
  }
  // Tested after the pre-setup step, so a data entry can still bring up that window; destination
  // stays untouched.
  if (IsDataEntryName(entryName)) return -1;
  destination = s.PackageFolder + entryName;
  if (s.Hooks.CreateFolder) s.Hooks.CreateFolder(FolderOf(destination));
  return 1;
}

int AfterPrepareFile(TPrepareState& s, const std::string& entryName, const std::string& fullPath) {
  if (!s.Quiet && !(s.Hooks.SplashVisible && s.Hooks.SplashVisible()) && SameText(entryName, "splash.bmp") &&
      s.Hooks.ShowSplash)
    s.Hooks.ShowSplash(fullPath);
  return 1;
}

int PrepareProgress(TPrepareState& s, const std::string& /*entryName*/, uint64_t bytes) {
  s.Done += int64_t(bytes);
  if (s.Total > 0) {
    // Adding half of Total rounds to nearest: 1 of 8 bytes gives 104 / 8 = 13.
    int percent = int((s.Done * 100 + s.Total / 2) / s.Total);
    if (percent != s.LastPercent) {
      s.LastPercent = percent;
      if (s.Hooks.SetProgress) s.Hooks.SetProgress(percent);
    }
  }
  return 1;
}

}  // namespace ky
