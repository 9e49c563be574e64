#include "driver/prepwindows.h"

#include "ui/artwindow.h"
#include "ui/presetup.h"
#include "ui/splash.h"

namespace ky {

TPreparationWindows::TPreparationWindows(void* mainWindow, void* layeredEntry) {
  SetArtWindowOwner(mainWindow);
  SetSplashAlphaEntry(layeredEntry);
}

TPreparationWindows::~TPreparationWindows() { ClosePresetup(); }

void TPreparationWindows::Connect(TPrepareState& state) const {
  TPrepareHooks& h = state.Hooks;
  h.PresetupVisible = [] { return PresetupVisible(); };
  h.ShowPresetup = [&state] { ShowPresetup(state.PackageFolder, state.PackageName); };
  h.SplashVisible = [] { return SplashVisible(); };
  h.ShowSplash = [](const std::string& path) { ShowSplash(path); };
  h.SetProgress = [](int percent) { SetPresetupProgress(percent); };
}

void TPreparationWindows::StartPackage(const std::string& packageName) const { SetPresetupCaption(packageName); }

}  // namespace ky
