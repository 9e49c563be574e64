// The non-window half of the preparation callbacks: where preparation entries go, when the
// pre-setup window and the splash are to appear, and the progress percentage. The windows
// themselves are reached through the hooks (the presentation layer fills them).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ky {

struct TPrepareHooks {
  std::function<bool()> PresetupVisible;
  std::function<void()> ShowPresetup;
  std::function<bool()> SplashVisible;
  std::function<void(const std::string& bitmapPath)> ShowSplash;
  std::function<void(int percent)> SetProgress;
  std::function<void(const std::string& folder)> CreateFolder;  // with all missing parents
};

struct TPrepareState {
  int64_t Done = 0, Total = 0;  // bytes extracted so far and to extract in all
  std::string PackageFolder;    // with a trailing backslash
  std::string PackageName;
  bool Quiet = false, NoPresetup = false;
  int LastPercent = 0;
  TPrepareHooks Hooks;
};

// True when the entry name begins with "data\" (ignoring case).
bool IsDataEntryName(const std::string& name);

// 1 with destination := package folder + entry name (its folder created), or -1 for the
// first data entry, which ends the preparation.
int BeforePrepareFile(TPrepareState& state, const std::string& entryName, std::string& destination);
// Shows the splash when "splash.bmp" has been extracted. Always 1.
int AfterPrepareFile(TPrepareState& state, const std::string& entryName, const std::string& fullPath);
// Counts the bytes and moves the progress bar when the rounded percentage changes. Always 1.
int PrepareProgress(TPrepareState& state, const std::string& entryName, uint64_t bytes);

}  // namespace ky
