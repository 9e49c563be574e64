// The splash and the pre-setup window of one package preparation run, connected to its callbacks.
#pragma once

#include <string>

#include "package/prepare.h"
#include "ui/presetup.h"
#include "ui/splash.h"

namespace ky {

class TPreparationWindows {
public:
  // mainWindow owns the windows; layeredEntry is the alpha entry for the splash's opacity
  // (nullptr: opaque).
  TPreparationWindows(void* mainWindow, void* layeredEntry);
  TPreparationWindows(const TPreparationWindows&) = delete;
  TPreparationWindows& operator=(const TPreparationWindows&) = delete;
  // Closes the windows however the preparation ends (also when an exception passes), waiting
  // out the splash's display time.
  ~TPreparationWindows();

  // Fills the window hooks of the preparation callbacks (all but CreateFolder); the pre-setup
  // window reads its art from the state's package folder.
  void Connect(TPrepareState& state);
  // A package starts: the pre-setup window's caption names it (when the window exists).
  void StartPackage(const std::string& packageName);

  TSplash& Splash() { return splash_; }
  TPresetup& Presetup() { return presetup_; }

private:
  TSplash splash_;
  TPresetup presetup_;
};

}  // namespace ky
