/*
 * Shows a picture in a window and keeps it up for a display time read from the end of the bitmap
 * file. Show replaces an earlier window, takes duration and opacity from the trailer and notes the
 * tick count once the window is up. Close works from that tick count: it pumps messages until the
 * time is over, then destroys the window and frees the bitmap. The destructor does not wait.
 */
#include "ui/splash.h"

#include <algorithm>

#include "sys/fileutils.h"
#include "sys/handles.h"
#include "sys/paths.h"
#include "ui/artwindow.h"
#include "ui/rgncompiler.h"
#include "ui/splashtrailer.h"

namespace ky {
namespace {

LRESULT CALLBACK SplashProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PaintArt(hwnd, ArtOf(hwnd));
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The trailer at the end of the file, read with the file shared for reading only.
bool ReadTrailer(const std::string& path, TSplashTrailer& trailer) {
  WinHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return false;
  trailer = TSplashTrailer{};
  LARGE_INTEGER size{};
  // A file too short for a trailer is no error: the default trailer stays and the result is true.
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < LONGLONG(kSplashTrailerSize)) return true;
  LARGE_INTEGER at;
  at.QuadPart = size.QuadPart - LONGLONG(kSplashTrailerSize);
  std::string tail(kSplashTrailerSize, '\0');
  DWORD got = 0;
  if (SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) &&
      ReadFile(file.get(), tail.data(), DWORD(tail.size()), &got, nullptr) && got == tail.size())
    trailer = DecodeSplashTrailer(tail);
  return true;
}

}  // namespace

TSplash::TSplash(void* owner, void* alphaEntry)
    : owner_(static_cast<HWND>(owner)), alphaEntry_(reinterpret_cast<TAlphaEntry>(alphaEntry)) {}

TSplash::~TSplash() { DropWindow(); }

// Destroys the window at once, without waiting.
void TSplash::DropWindow() {
  if (window_) DestroyWindow(window_);
  window_ = nullptr;
}

void TSplash::Show(const std::string& bitmapPath) {
  if (!FileExists(bitmapPath)) return;
  TSplashTrailer trailer;
  if (!ReadTrailer(bitmapPath, trailer)) return;
  // The old window goes first, since its user data points to bitmap_, which Load is about to
  // reset.
  DropWindow();
  duration_ = SplashDurationMs(trailer);
  if (bitmap_.Load(bitmapPath)) {
    const TPlace at = CentredIn(WorkArea(), bitmap_.Width(), bitmap_.Height());
    window_ = CreateArtWindow(owner_, "KYSplashWindow", at.X, at.Y, bitmap_.Width(), bitmap_.Height(), SplashProc,
                              &bitmap_);
  }
  if (!window_) return;
  ApplyRegionFile(window_, ChangeFileExt(bitmapPath, ".rgn"));
  const int alpha = SplashAlpha(trailer.Opacity);
  if (alpha >= 0 && alphaEntry_) {
    // SetLayeredWindowAttributes works only on a window that already has WS_EX_LAYERED.
    SetWindowLongA(window_, GWL_EXSTYLE, GetWindowLongA(window_, GWL_EXSTYLE) | WS_EX_LAYERED);
    alphaEntry_(window_, 0, BYTE(alpha), LWA_ALPHA);
  }
  // Shown without taking the focus: the splash only shows a picture.
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  UpdateWindow(window_);
  shownAt_ = GetTickCount();
}

void TSplash::Close() {
  if (window_) {
    bool quit = false;
    while (!quit && !SplashTimeOver(GetTickCount(), shownAt_, duration_)) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {  // left for the loop that owns it
          // PeekMessageA removed the quit message, so it is posted again; reading on would fetch
          // it once more, hence the break and the early end of the wait.
          PostQuitMessage(int(m.wParam));
          quit = true;
          break;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      // The DWORD difference survives the tick counter's wrap: shown at 0xFFFFFF00 and now 0x100
      // gives 0x200, 512 ms.
      const int64_t left = duration_ - int64_t(GetTickCount() - shownAt_);
      if (!quit && left > 0)
        MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(std::min<int64_t>(left, 0x7FFFFFFF)), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
    DropWindow();
  }
  bitmap_.Reset();
}

bool TSplash::Visible() const { return window_ && IsWindowVisible(window_); }

}  // namespace ky
