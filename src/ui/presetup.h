// The pre-setup window: a progress window shown while the packages are prepared. With a
// "presetup.bmp" in the package's preparation folder it is a borderless window painted with that
// bitmap (outlined by "presetup.rgn" when there is one); without it, the built-in dialog
// (ui/presetupdialog.h). The preparation's windows own one, beside their splash; its window is
// owned by the hidden main window.
#pragma once

#include <string>

#include "ui/artwindow.h"
#include "ui/splash.h"

namespace ky {

// "Preparing "<package>" package..."
std::string PresetupCaption(const std::string& packageName);

class TPresetup {
public:
  // owner: the hidden main window; splash: the splash it is placed beside and closes.
  TPresetup(void* owner, TSplash& splash) : owner_(static_cast<HWND>(owner)), splash_(splash) {}
  TPresetup(const TPresetup&) = delete;
  TPresetup& operator=(const TPresetup&) = delete;
  ~TPresetup() { DropWindow(); }

  // Creates the window (once) from the package's preparation folder (with a trailing
  // backslash), resets its progress to 0, places it (in the work area's bottom-right corner
  // while a splash exists, centred otherwise) and shows it.
  void Show(const std::string& packageFolder, const std::string& packageName);
  // The caption names the package being prepared (when the window exists).
  void SetCaption(const std::string& packageName);
  // The progress bar's position, 0 to 100 (when the window exists).
  void SetProgress(int percent);
  // Destroys the window and its bitmap, then closes the splash (waiting out its display time).
  void Close();

  bool Visible() const;
  void* Window() const { return window_; }            // the window, or nullptr
  void* ProgressBar() const { return progressBar_; }  // its progress bar, or nullptr

private:
  void DropWindow();
  void CreateBitmapWindow(const std::string& packageFolder);
  void CreateDialogWindow(const std::string& packageName);
  void Place();

  HWND owner_;
  TSplash& splash_;
  HWND window_ = nullptr;
  HWND progressBar_ = nullptr;
  TArtBitmap bitmap_;
};

}  // namespace ky
