// The built-in pre-setup dialog for packages without their own pre-setup bitmap: the program
// icon "MAINICON", a progress bar and a fixed text, 200 x 70 dialog units in 8-point
// "MS Sans Serif", with a caption bar, centred and brought to the foreground.
#pragma once

#include "sys/win.h"

namespace ky {

constexpr int kPresetupIconId = 100;
constexpr int kPresetupProgressId = 101;
constexpr int kPresetupTextId = 102;
extern const char kPresetupText[];

// The dialog, modeless and hidden, owned by owner; nullptr on failure.
HWND CreatePresetupDialog(HWND owner);

}  // namespace ky
