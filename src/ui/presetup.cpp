#include "ui/presetup.h"

#include "sys/win.h"

#include <commctrl.h>

#include "ui/artwindow.h"
#include "ui/presetupdialog.h"
#include "ui/rgncompiler.h"
#include "ui/splash.h"

namespace ky {
namespace {

constexpr COLORREF kBarColour = 0xFFC876;
constexpr COLORREF kBarBackground = 0xFFFFEB;
constexpr int kCornerMargin = 20;

struct TPresetupState {
  HWND Window = nullptr;
  HWND ProgressBar = nullptr;
  TArtBitmap Bitmap;
};

TPresetupState& Presetup() {
  static TPresetupState state;
  return state;
}

LRESULT CALLBACK PresetupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      PaintArt(hwnd, Presetup().Bitmap);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the bitmap covers everything: no flicker
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

void CreateBitmapWindow(TPresetupState& s, const std::string& packageFolder) {
  s.Window = CreateArtWindow("KYPresetupWindow", 0, 0, s.Bitmap.Width(), s.Bitmap.Height(), PresetupProc);
  if (!s.Window) return;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);
  s.ProgressBar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 76, 160, 167, 16, s.Window,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
  if (s.ProgressBar) {
    SendMessageA(s.ProgressBar, PBM_SETBARCOLOR, 0, LPARAM(kBarColour));
    SendMessageA(s.ProgressBar, PBM_SETBKCOLOR, 0, LPARAM(kBarBackground));
  }
  ApplyRegionFile(s.Window, packageFolder + "presetup.rgn");
}

void CreateDialogWindow(TPresetupState& s, const std::string& packageName) {
  s.Window = CreatePresetupDialog(ArtWindowOwner());
  if (!s.Window) return;
  SetWindowTextA(s.Window, PresetupCaption(packageName).c_str());
  s.ProgressBar = GetDlgItem(s.Window, kPresetupProgressId);
}

void Place(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  const TArea work = WorkArea();
  if (SplashWindow()) {
    const TPlace at = InBottomRightCorner(work, width, height, kCornerMargin);
    SetWindowPos(hwnd, nullptr, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  } else {
    const TPlace at = KeptOnScreen(CentredIn(work, width, height), width, height, ScreenArea());
    SetWindowPos(hwnd, nullptr, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace

std::string PresetupCaption(const std::string& packageName) { return "Preparing \"" + packageName + "\" package..."; }

void ShowPresetup(const std::string& packageFolder, const std::string& packageName) {
  TPresetupState& s = Presetup();
  if (!s.Window) {
    if (!s.Bitmap) s.Bitmap.Load(packageFolder + "presetup.bmp");
    if (s.Bitmap)
      CreateBitmapWindow(s, packageFolder);
    else
      CreateDialogWindow(s, packageName);
    if (!s.Window) return;
    if (s.ProgressBar) {
      SendMessageA(s.ProgressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
      SendMessageA(s.ProgressBar, PBM_SETSTEP, 1, 0);
    }
  }
  if (s.ProgressBar) SendMessageA(s.ProgressBar, PBM_SETPOS, 0, 0);
  Place(s.Window);
  ShowWindow(s.Window, SW_SHOW);
  UpdateWindow(s.Window);
}

void SetPresetupCaption(const std::string& packageName) {
  if (Presetup().Window) SetWindowTextA(Presetup().Window, PresetupCaption(packageName).c_str());
}

void SetPresetupProgress(int percent) {
  if (Presetup().ProgressBar) SendMessageA(Presetup().ProgressBar, PBM_SETPOS, WPARAM(percent), 0);
}

void ClosePresetup() {
  TPresetupState& s = Presetup();
  if (s.Window) DestroyWindow(s.Window);
  s.Window = s.ProgressBar = nullptr;
  s.Bitmap.Reset();
  CloseSplash();
}

bool PresetupVisible() { return Presetup().Window && IsWindowVisible(Presetup().Window); }

void* PresetupWindow() { return Presetup().Window; }

void* PresetupProgressBar() { return Presetup().ProgressBar; }

}  // namespace ky
