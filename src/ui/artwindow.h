// What the splash and the pre-setup window share: the bitmap they show, pop-up windows of the
// main window class painted with it, and the desktop's areas. Their owner (the hidden main
// window) is given to each window as it is created.
#pragma once

#include <string>

#include "sys/win.h"
#include "ui/placement.h"

namespace ky {

// A bitmap loaded from a file, with its size in pixels.
class TArtBitmap {
public:
  TArtBitmap() = default;
  TArtBitmap(const TArtBitmap&) = delete;
  TArtBitmap& operator=(const TArtBitmap&) = delete;
  ~TArtBitmap() { Reset(); }
  // False (and none loaded) when the file is missing or not a bitmap.
  bool Load(const std::string& path);
  void Reset();
  HBITMAP get() const { return bitmap_; }
  explicit operator bool() const { return bitmap_ != nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }

private:
  HBITMAP bitmap_ = nullptr;
  int width_ = 0, height_ = 0;
};

// A pop-up window (no caption, no border) of the main window class "OmbxMainWindow" at (x, y)
// with the size, owned by `owner` (the hidden main window), whose messages go to proc and
// whose user data is `art` (the bitmap it paints, see ArtOf); nullptr on failure.
HWND CreateArtWindow(HWND owner, const char* title, int x, int y, int width, int height, WNDPROC proc,
                     const TArtBitmap* art);
// The bitmap CreateArtWindow gave the window (none before it was set).
const TArtBitmap* ArtOf(HWND hwnd);

// Answers WM_PAINT: the whole bitmap copied at (0, 0) (nothing without one).
void PaintArt(HWND hwnd, const TArtBitmap* bitmap);

// The desktop without the task bar, and the whole screen.
TArea WorkArea();
TArea ScreenArea();

}  // namespace ky
