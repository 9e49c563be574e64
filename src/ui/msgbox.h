// The engine's message boxes: task-modal, owned by the last active pop-up of the hidden main
// window, centred on their owner when they first become active.
#pragma once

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
// The window named by the plug-ins as their active window (owner of ErrorBoxWithCaption).
void SetActivePluginWindow(void* hwnd);

void ErrorBox(const std::string& text);
void WarningBox(const std::string& text);
void InfoBox(const std::string& text);
void ErrorBoxWithCaption(const std::string& caption, const std::string& text);

enum class TBoxIcon { None, Information, Question, Warning, Error };
enum class TBoxButtons { Ok, YesNo, OkCancel };

// A task-modal box brought to the foreground, owned by `owner` (none: no owner) and centred
// on it. True when the user chose OK or Yes.
bool AskBox(void* owner, const std::string& caption, const std::string& text, TBoxIcon icon, TBoxButtons buttons);

}  // namespace ky
