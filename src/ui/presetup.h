// The pre-setup window: a progress window shown while the packages are prepared. With a
// "presetup.bmp" in the package's preparation folder it is a borderless window painted with that
// bitmap (outlined by "presetup.rgn" when there is one); without it, the built-in dialog
// (ui/presetupdialog.h). One per process; owned by the art-window owner (ui/artwindow.h).
#pragma once

#include <string>

namespace ky {

// "Preparing "<package>" package..."
std::string PresetupCaption(const std::string& packageName);

// Creates the window (once) from the package's preparation folder (with a trailing backslash),
// resets its progress to 0, places it (in the work area's bottom-right corner while a splash
// exists, centred otherwise) and shows it.
void ShowPresetup(const std::string& packageFolder, const std::string& packageName);

// The caption names the package being prepared (when the window exists).
void SetPresetupCaption(const std::string& packageName);

// The progress bar's position, 0 to 100 (when the window exists).
void SetPresetupProgress(int percent);

// Destroys the window and its bitmap, then closes the splash (waiting out its display time).
void ClosePresetup();

bool PresetupVisible();
void* PresetupWindow();     // the window, or nullptr
void* PresetupProgressBar();  // its progress bar, or nullptr

}  // namespace ky
