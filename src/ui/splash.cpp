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

using TAlphaEntry = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

struct TSplashState {
  HWND Window = nullptr;
  TArtBitmap Bitmap;
  int64_t Duration = 0;  // milliseconds
  DWORD ShownAt = 0;
  TAlphaEntry AlphaEntry = nullptr;
};

TSplashState& Splash() {
  static TSplashState state;
  return state;
}

LRESULT CALLBACK SplashProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PaintArt(hwnd, Splash().Bitmap);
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

// Destroys the window at once, without waiting.
void DropWindow(TSplashState& s) {
  if (s.Window) DestroyWindow(s.Window);
  s.Window = nullptr;
}

}  // namespace

void SetSplashAlphaEntry(void* entry) { Splash().AlphaEntry = reinterpret_cast<TAlphaEntry>(entry); }

void ShowSplash(const std::string& bitmapPath) {
  TSplashState& s = Splash();
  if (!FileExists(bitmapPath)) return;
  TSplashTrailer trailer;
  if (!ReadTrailer(bitmapPath, trailer)) return;
  DropWindow(s);
  s.Duration = SplashDurationMs(trailer);
  if (s.Bitmap.Load(bitmapPath)) {
    const TPlace at = CentredIn(WorkArea(), s.Bitmap.Width(), s.Bitmap.Height());
    s.Window = CreateArtWindow("KYSplashWindow", at.X, at.Y, s.Bitmap.Width(), s.Bitmap.Height(), SplashProc);
  }
  if (!s.Window) return;
  ApplyRegionFile(s.Window, ChangeFileExt(bitmapPath, ".rgn"));
  const int alpha = SplashAlpha(trailer.Opacity);
  if (alpha >= 0 && s.AlphaEntry) {
    SetWindowLongA(s.Window, GWL_EXSTYLE, GetWindowLongA(s.Window, GWL_EXSTYLE) | WS_EX_LAYERED);
    s.AlphaEntry(s.Window, 0, BYTE(alpha), LWA_ALPHA);
  }
  // Shown without taking the focus: the splash only shows a picture.
  ShowWindow(s.Window, SW_SHOWNOACTIVATE);
  UpdateWindow(s.Window);
  s.ShownAt = GetTickCount();
}

void CloseSplash() {
  TSplashState& s = Splash();
  if (s.Window) {
    bool quit = false;
    while (!quit && !SplashTimeOver(GetTickCount(), s.ShownAt, s.Duration)) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {  // left for the loop that owns it
          PostQuitMessage(int(m.wParam));
          quit = true;
          break;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      const int64_t left = s.Duration - int64_t(GetTickCount() - s.ShownAt);
      if (!quit && left > 0)
        MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(std::min<int64_t>(left, 0x7FFFFFFF)), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
    DropWindow(s);
  }
  s.Bitmap.Reset();
}

bool SplashVisible() { return Splash().Window && IsWindowVisible(Splash().Window); }

void* SplashWindow() { return Splash().Window; }

}  // namespace ky
