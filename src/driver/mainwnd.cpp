/*
 * Creates the engine's main window on demand and forwards two kinds of message to the hooks in the
 * engine context. MainWindow makes the single attempt, CreateMainWindow registers the class and
 * passes the hooks pointer through window creation, and MainWndProc picks it up from there.
 * Everything else goes to the default window procedure.
 */
#include "driver/mainwnd.h"

#include "driver/engine.h"
#include "sys/win.h"
#include "ui/msgbox.h"

namespace ky {

static const char* const kClassName = kMainWindowClass;

static LRESULT CALLBACK MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The hooks pointer arrives in lpCreateParams and is kept as user data. Messages sent before
  // this one find no pointer, which is why each use below tests hooks first.
  if (msg == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* hooks = reinterpret_cast<MainWindowHooks*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_QUERYENDSESSION:
      if (hooks && hooks->onQueryEndSession) hooks->onQueryEndSession();
      return 0;  // the engine restarts Windows itself when the run asks for it
    case kCrossThreadSendMessage:
      if (hooks && hooks->onCrossThreadSend)
        return static_cast<LRESULT>(hooks->onCrossThreadSend(static_cast<uintptr_t>(wParam)));
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

void* CreateMainWindow(void* icon, MainWindowHooks& hooks) {
  HINSTANCE inst = GetModuleHandleA(nullptr);
  WNDCLASSEXA wcx{};
  wcx.cbSize = sizeof wcx;
  wcx.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wcx.lpfnWndProc = MainWndProc;
  wcx.hInstance = inst;
  wcx.hIcon = static_cast<HICON>(icon);
  wcx.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wcx.lpszClassName = kClassName;
  // If the extended registration fails, the older call is tried with the same values; the box
  // appears only when both fail.
  if (!RegisterClassExA(&wcx)) {
    WNDCLASSA wc{};
    wc.style = wcx.style;
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = inst;
    wc.hIcon = wcx.hIcon;
    wc.hCursor = wcx.hCursor;
    wc.lpszClassName = kClassName;
    if (!RegisterClassA(&wc)) {
      // No window exists yet to own it, and the run has no title yet: the default caption.
      ErrorBoxWithCaption(nullptr, "Error", "Cannot register main window class!");
      return nullptr;
    }
  }
  HWND hwnd = CreateWindowExA(0, kClassName, "", 0x00CD0000, 0, 0, 0, 0, nullptr, nullptr, inst, &hooks);
  if (!hwnd) return nullptr;
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // Puts the zero-sized window at the centre of the work area, so a work area of 1920 by 1040 at
  // the origin gives 960, 520. Boxes it owns have a sensible position to relate to.
  SetWindowPos(hwnd, nullptr, work.left + (work.right - work.left) / 2, work.top + (work.bottom - work.top) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return hwnd;
}

void DestroyMainWindow(void* hwnd) {
  if (hwnd) DestroyWindow(static_cast<HWND>(hwnd));
  // Comes after DestroyWindow, because Windows refuses to unregister a class that still has a
  // window.
  UnregisterClassA(kClassName, GetModuleHandleA(nullptr));
}

void* MainWindow(TEngine& e) {
  // A failed attempt is not repeated, and other threads get the current value, because a window
  // belongs to the thread that creates it and gets its messages there.
  if (e.mainWindow || e.mainWindowTried || GetCurrentThreadId() != e.mainThread) return e.mainWindow;
  e.mainWindowTried = true;  // also keeps a box shown while the window is made from making another
  e.mainIcon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
  e.mainWindow = CreateMainWindow(e.mainIcon, e.window);
  return e.mainWindow;
}

bool NeedMainWindow(TEngine& e) {
  if (MainWindow(e)) return true;
  e.boxes.Error("Can't create main window!");
  return false;
}

}  // namespace ky
