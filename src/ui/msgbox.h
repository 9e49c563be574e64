// The engine's message boxes: task-modal, owned by the last active pop-up of the hidden main
// window, centred on their owner when they first become active.
#pragma once

#include <functional>
#include <string>

namespace ky {

// The window class of the hidden main window. The boxes find their owner as this process's
// window of the class (none while it does not exist): nothing has to be connected or reset.
inline constexpr char kMainWindowClass[] = "OmbxMainWindow";

// The boxes of one run: its application title, the extra style of its boxes and how a box with
// a caption of its own finds its owner. The engine context owns one (engine.boxes) and hands it
// to whoever shows a box; nothing of it is process-wide.
class TMessageBoxes {
public:
  // The caption of Error, Warning and Info (empty gives "Error", "Warning", "Information").
  std::string title;
  // Added to the style of every box.
  unsigned extraStyle = 0;
  // Asked for the owner each time a box with a caption of its own is shown (the plug-ins'
  // CM_GETACTIVEWINDOW). None, or an answer that is no window, means no owner.
  std::function<void*()> activeWindow;
  // Asked before every box: the hidden main window, which its owner makes when it is first
  // needed (a run that shows nothing makes none). None: the boxes look for it as it is.
  std::function<void*()> mainWindow;

  // Owned by the last active pop-up of the hidden main window.
  void Error(const std::string& text) const;
  void Warning(const std::string& text) const;
  void Info(const std::string& text) const;
  // Owned by the answer of activeWindow.
  void ErrorWithCaption(const std::string& caption, const std::string& text) const;
  // The same with the owner already asked for (no window: no owner).
  void ErrorWithCaption(void* owner, const std::string& caption, const std::string& text) const;

private:
  void MakeMainWindow() const;
};

// An error box of no run (no title, no extra style): owned by `owner` (none, or no longer a
// window: no owner).
void ErrorBoxWithCaption(void* owner, const std::string& caption, const std::string& text);

enum class TBoxIcon { None, Information, Question, Warning, Error };
enum class TBoxButtons { Ok, YesNo, OkCancel };

// A task-modal box brought to the foreground, owned by `owner` (none, or no longer a window:
// no owner) and centred on it. True when the user chose OK or Yes.
bool AskBox(void* owner, const std::string& caption, const std::string& text, TBoxIcon icon, TBoxButtons buttons);

}  // namespace ky
