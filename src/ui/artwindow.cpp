/*
 * Loads a bitmap file and keeps its handle, makes pop-up windows that carry a pointer to such a
 * bitmap in their user data, and copies it to the screen when they paint. A window procedure
 * passes ArtOf's answer to PaintArt. The window stores only the pointer, so the bitmap object has
 * to outlive it.
 */
#include "ui/artwindow.h"

namespace ky {

bool TArtBitmap::Load(const std::string& path) {
  Reset();
  HBITMAP b = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  if (!b) return false;
  BITMAP info{};
  // The handle is not in bitmap_ yet, so Reset would not free it on this path.
  if (!GetObjectA(b, sizeof info, &info)) {
    DeleteObject(b);
    return false;
  }
  bitmap_ = b;
  width_ = info.bmWidth;
  height_ = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  return true;
}

void TArtBitmap::Reset() {
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  width_ = height_ = 0;
}

HWND CreateArtWindow(HWND owner, const char* title, int x, int y, int width, int height, WNDPROC proc,
                     const TArtBitmap* art) {
  HWND hwnd = CreateWindowExA(0, "OmbxMainWindow", title, WS_POPUP, x, y, width, height, owner, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  if (hwnd) {
    // The main window's procedure has had the creation messages (and left the user data
    // empty): from now on the window is the art window's own.
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(art));
  }
  return hwnd;
}

const TArtBitmap* ArtOf(HWND hwnd) {
  return reinterpret_cast<const TArtBitmap*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

void PaintArt(HWND hwnd, const TArtBitmap* bitmap) {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint run even without a bitmap: they validate the window, or WM_PAINT would
  // keep coming.
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc && bitmap && *bitmap) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap->get());
    BitBlt(dc, 0, 0, bitmap->Width(), bitmap->Height(), mem, 0, 0, SRCCOPY);
    // Puts the DC's own bitmap back, so ours is free for the next paint.
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  EndPaint(hwnd, &ps);
}

TArea WorkArea() {
  RECT r{};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0)) r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return {int(r.left), int(r.top), int(r.right), int(r.bottom)};
}

TArea ScreenArea() { return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

}  // namespace ky
