// The splash window: the package's "splash.bmp" centred on the work area while the packages are
// prepared, shown for at least the display time stored after the bitmap (ui/splashtrailer.h).
// The preparation's windows own one; its window is owned by the hidden main window.
#pragma once

#include <cstdint>
#include <string>

#include "ui/artwindow.h"

namespace ky {

class TSplash {
public:
  // owner: the hidden main window. alphaEntry: the layered-window alpha entry
  // (SetLayeredWindowAttributes) for the splash's opacity; nullptr shows every splash opaque.
  TSplash(void* owner, void* alphaEntry);
  TSplash(const TSplash&) = delete;
  TSplash& operator=(const TSplash&) = delete;
  // Destroys a window still open at once, without waiting.
  ~TSplash();

  // Opens the splash window for the bitmap file: nothing happens when the file is missing, and
  // no window appears when it is not a bitmap. A region file beside it ("<name>.rgn") gives the
  // window its outline.
  void Show(const std::string& bitmapPath);
  // Waits out the display time, dispatching window messages, then destroys the window; the
  // bitmap is freed in any case.
  void Close();

  bool Visible() const;
  void* Window() const { return window_; }  // the window, or nullptr

private:
  using TAlphaEntry = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
  void DropWindow();

  HWND owner_;
  TAlphaEntry alphaEntry_;
  HWND window_ = nullptr;
  TArtBitmap bitmap_;
  int64_t duration_ = 0;  // milliseconds
  DWORD shownAt_ = 0;
};

}  // namespace ky
