// The engine's message boxes: task-modal, owned by the last active pop-up of the hidden main
// window, centred on their owner when they first become active.
#pragma once

#include <functional>
#include <string>

namespace ky {

// The window class of the hidden main window. The boxes find their owner as this process's
// window of the class (none while it does not exist): nothing has to be connected or reset.
inline constexpr char kMainWindowClass[] = "OmbxMainWindow";

// Box state: the application title (caption; empty gives "Error", "Warning", "Information")
// and the extra style added to every box.
void SetMessageBoxTitle(const std::string& title);
const std::string& MessageBoxTitle();
void SetMessageBoxExtraStyle(unsigned style);
// How a box with a caption of its own finds its owner: asked each time such a box is shown
// (the plug-ins' CM_GETACTIVEWINDOW). None, or an answer that is no window, means no owner.
void SetActiveWindowQuery(std::function<void*()> query);
// Where a box gets the hidden main window while none exists yet: asked before every box (the
// window is made when first needed, by whoever owns it). None: the box looks for it as it is.
void SetMainWindowSource(std::function<void*()> source);

void ErrorBox(const std::string& text);
void WarningBox(const std::string& text);
void InfoBox(const std::string& text);
void ErrorBoxWithCaption(const std::string& caption, const std::string& text);
// The same with the owner already asked for (no window: no owner).
void ErrorBoxWithCaption(void* owner, const std::string& caption, const std::string& text);

enum class TBoxIcon { None, Information, Question, Warning, Error };
enum class TBoxButtons { Ok, YesNo, OkCancel };

// A task-modal box brought to the foreground, owned by `owner` (none, or no longer a window:
// no owner) and centred on it. True when the user chose OK or Yes.
bool AskBox(void* owner, const std::string& caption, const std::string& text, TBoxIcon icon, TBoxButtons buttons);

}  // namespace ky
