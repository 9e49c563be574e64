// The hidden main window: owner of the engine's message boxes, target of cross-thread sends,
// and the place where the end of the Windows session is noticed.
#pragma once

#include <cstdint>
#include <functional>

#include "plugins/hostplatform_win.h"

namespace ky {

class TEngine;

// Services the window procedure hands its messages to; set by the parts that own them. The
// engine context owns the hooks; the window keeps a pointer to them (its user data).
struct MainWindowHooks {
  // Windows asks to end the session: save the run for a resume (when it can be resumed).
  std::function<void()> onQueryEndSession;
  // Message 0x5911: wParam is the send record; the answer is returned to the sender.
  std::function<intptr_t(uintptr_t record)> onCrossThreadSend;
};

// Registers the class "OmbxMainWindow" and creates the hidden window serving `hooks` (which
// must outlive it); nullptr on failure (after the "Cannot register main window class!" box
// when the class cannot be registered).
void* CreateMainWindow(void* icon, MainWindowHooks& hooks);
void DestroyMainWindow(void* hwnd);

// The run's hidden main window, made (with the main icon) the first time something needs it: a
// box, a window of the preparation, the plug-ins, the programs, dialogs and the installation. A
// run that never shows anything makes no window at all. Made once, on the main thread only: on
// another thread, or after a failed attempt, the window made so far (or none).
void* MainWindow(TEngine& e);
// The same where the run cannot go on without it: none is reported with the error box "Can't
// create main window!" and gives false.
bool NeedMainWindow(TEngine& e);

}  // namespace ky
