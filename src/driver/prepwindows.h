// The splash and the pre-setup window connected to one package preparation run.
#pragma once

#include <string>

#include "package/prepare.h"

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
  void Connect(TPrepareState& state) const;
  // A package starts: the pre-setup window's caption names it (when the window exists).
  void StartPackage(const std::string& packageName) const;
};

}  // namespace ky
