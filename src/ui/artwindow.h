// What the splash and the pre-setup window share: the owner they belong to, the bitmap they
// show, pop-up windows of the main window class painted with it, and the desktop's areas.
#pragma once

#include <string>

#include "sys/win.h"
#include "ui/placement.h"

namespace ky {

// The hidden main window: owner of both windows; its class "OmbxMainWindow" is theirs too.
void SetArtWindowOwner(void* mainWindow);
HWND ArtWindowOwner();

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

// A pop-up window (no caption, no border) of the main window class at (x, y) with the size,
// owned by the main window, whose messages go to proc; nullptr on failure.
HWND CreateArtWindow(const char* title, int x, int y, int width, int height, WNDPROC proc);

// Answers WM_PAINT: the whole bitmap copied at (0, 0).
void PaintArt(HWND hwnd, const TArtBitmap& bitmap);

// The desktop without the task bar, and the whole screen.
TArea WorkArea();
TArea ScreenArea();

}  // namespace ky
