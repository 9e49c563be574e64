/*
 * Hands the splash and the pre-setup window to the preparation as callbacks, so that the preparing
 * code drives both through the hooks alone.
 */
#include "driver/prepwindows.h"

namespace ky {

TPreparationWindows::TPreparationWindows(void* mainWindow, void* layeredEntry)
    : splash_(mainWindow, layeredEntry), presetup_(mainWindow, splash_) {}

TPreparationWindows::~TPreparationWindows() { presetup_.Close(); }

void TPreparationWindows::Connect(TPrepareState& state) {
  // The hooks capture this object, and ShowPresetup also the state, by reference: both must
  // outlive the last hook call.
  TPrepareHooks& h = state.Hooks;
  h.PresetupVisible = [this] { return presetup_.Visible(); };
  h.ShowPresetup = [this, &state] { presetup_.Show(state.PackageFolder, state.PackageName); };
  h.SplashVisible = [this] { return splash_.Visible(); };
  h.ShowSplash = [this](const std::string& path) { splash_.Show(path); };
  h.SetProgress = [this](int percent) { presetup_.SetProgress(percent); };
}

void TPreparationWindows::StartPackage(const std::string& packageName) { presetup_.SetCaption(packageName); }

}  // namespace ky
