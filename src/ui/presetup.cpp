/*
 * Shows and updates one progress window in one of two forms. The first Show loads the bitmap and
 * builds a bitmap window, or the dialog when there is no bitmap; both paths set window_ and
 * progressBar_, which the other methods test before use. Later Show calls reuse the window, reset
 * the bar and place it again. Close destroys the window before the bitmap, since the window's user
 * data points to bitmap_.
 */
#include "ui/presetup.h"

#include "sys/win.h"

#include <commctrl.h>

#include "ui/artwindow.h"
#include "ui/presetupdialog.h"
#include "ui/rgncompiler.h"
#include "ui/splash.h"

namespace ky {
namespace {

// COLORREF holds 0x00BBGGRR, so this is red 0x76, green 0xC8, blue 0xFF: a light blue.
constexpr COLORREF kBarColour = 0xFFC876;
constexpr COLORREF kBarBackground = 0xFFFFEB;
constexpr int kCornerMargin = 20;

LRESULT CALLBACK PresetupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      PaintArt(hwnd, ArtOf(hwnd));
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the bitmap covers everything: no flicker
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

std::string PresetupCaption(const std::string& packageName) { return "Preparing \"" + packageName + "\" package..."; }

void TPresetup::CreateBitmapWindow(const std::string& packageFolder) {
  window_ = CreateArtWindow(owner_, "KYPresetupWindow", 0, 0, bitmap_.Width(), bitmap_.Height(), PresetupProc,
                            &bitmap_);
  if (!window_) return;
  // Makes sure the progress bar's window class is registered before a window of it is created.
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);
  progressBar_ = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 76, 160, 167, 16, window_, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  if (progressBar_) {
    SendMessageA(progressBar_, PBM_SETBARCOLOR, 0, LPARAM(kBarColour));
    SendMessageA(progressBar_, PBM_SETBKCOLOR, 0, LPARAM(kBarBackground));
  }
  // Optional: the result is ignored, and the window stays rectangular when no region can be set.
  ApplyRegionFile(window_, packageFolder + "presetup.rgn");
}

void TPresetup::CreateDialogWindow(const std::string& packageName) {
  window_ = CreatePresetupDialog(owner_);
  if (!window_) return;
  SetWindowTextA(window_, PresetupCaption(packageName).c_str());
  progressBar_ = GetDlgItem(window_, kPresetupProgressId);
}

void TPresetup::Place() {
  RECT r{};
  GetWindowRect(window_, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  const TArea work = WorkArea();
  if (splash_.Window()) {
    // With a work area ending at 1024, a 300 wide window gets X = 1024 - 300 - 20 = 704.
    const TPlace at = InBottomRightCorner(work, width, height, kCornerMargin);
    SetWindowPos(window_, nullptr, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  } else {
    const TPlace at = KeptOnScreen(CentredIn(work, width, height), width, height, ScreenArea());
    SetWindowPos(window_, nullptr, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TPresetup::Show(const std::string& packageFolder, const std::string& packageName) {
  // Folder and name only matter while there is no window; for a later package the caption changes
  // through SetCaption.
  if (!window_) {
    if (!bitmap_) bitmap_.Load(packageFolder + "presetup.bmp");
    if (bitmap_)
      CreateBitmapWindow(packageFolder);
    else
      CreateDialogWindow(packageName);
    if (!window_) return;
    if (progressBar_) {
      SendMessageA(progressBar_, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
      SendMessageA(progressBar_, PBM_SETSTEP, 1, 0);
    }
  }
  if (progressBar_) SendMessageA(progressBar_, PBM_SETPOS, 0, 0);
  Place();
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
}

void TPresetup::SetCaption(const std::string& packageName) {
  if (window_) SetWindowTextA(window_, PresetupCaption(packageName).c_str());
}

void TPresetup::SetProgress(int percent) {
  if (progressBar_) SendMessageA(progressBar_, PBM_SETPOS, WPARAM(percent), 0);
}

void TPresetup::DropWindow() {
  if (window_) DestroyWindow(window_);
  // Destroying the window takes its child bar along, so both handles are cleared together.
  window_ = progressBar_ = nullptr;
}

void TPresetup::Close() {
  DropWindow();
  bitmap_.Reset();
  splash_.Close();
}

bool TPresetup::Visible() const { return window_ && IsWindowVisible(window_); }

}  // namespace ky
