// The splash window: the package's "splash.bmp" centred on the work area while the packages are
// prepared, shown for at least the display time stored after the bitmap (ui/splashtrailer.h).
// One per process; owned by the art-window owner (ui/artwindow.h).
#pragma once

#include <string>

namespace ky {

// The layered-window alpha entry (SetLayeredWindowAttributes) the splash uses for its opacity;
// nullptr (the default) shows every splash opaque.
void SetSplashAlphaEntry(void* entry);

// Opens the splash window for the bitmap file: nothing happens when the file is missing, and no
// window appears when it is not a bitmap. A region file beside it ("<name>.rgn") gives the
// window its outline.
void ShowSplash(const std::string& bitmapPath);

// Waits out the display time, dispatching window messages, then destroys the window; the
// bitmap is freed in any case.
void CloseSplash();

bool SplashVisible();
void* SplashWindow();  // the window, or nullptr

}  // namespace ky
