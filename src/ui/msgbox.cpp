/*
 * Shows Windows message boxes centred on their owner. The public calls choose owner, caption and
 * style, then end in ShowBox, which sets a thread-local hook just before MessageBoxA; the hook
 * moves the box at its first activation and removes itself. The TMessageBoxes methods first run
 * the mainWindow callback, because BoxOwner can only find a window that exists already.
 * ErrorBoxWithCaption and AskBox skip that step and take the owner as given.
 */
#include "ui/msgbox.h"

#include "sys/win.h"

namespace ky {
namespace {

thread_local HHOOK t_hook = nullptr;

// Centres the box on its owner (or the work area) and keeps it inside the work area.
void CentreWindow(HWND box) {
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  RECT r{};
  GetWindowRect(box, &r);
  RECT around = work;
  HWND owner = GetWindow(box, GW_OWNER);
  // A hidden owner gives no useful place, so the work area is used instead. An owner from 100 to
  // 500 and a box 200 wide give x = 100 + (400 - 200) / 2 = 200.
  if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &around);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = around.left + ((around.right - around.left) - w) / 2;
  int y = around.top + ((around.bottom - around.top) - h) / 2;
  if (x + w > work.right) x = work.right - w;
  if (y + h > work.bottom) y = work.bottom - h;
  // The left and top edges are checked last, so a box larger than the work area keeps its top-left
  // corner in view.
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
  HHOOK hook = t_hook;
  if (code == HCBT_ACTIVATE) {
    CentreWindow(reinterpret_cast<HWND>(wParam));
    // One activation is enough: left in place, the hook would move the box again each time it is
    // activated.
    UnhookWindowsHookEx(hook);
    t_hook = nullptr;
    return 0;
  }
  return CallNextHookEx(hook, code, wParam, lParam);
}

int ShowBox(HWND owner, const std::string& caption, const std::string& text, UINT style) {
  // A stale owner would make the box fail without showing it.
  if (owner && !IsWindow(owner)) owner = nullptr;
  t_hook = SetWindowsHookExA(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
  int r = MessageBoxA(owner, text.c_str(), caption.c_str(), style | MB_TASKMODAL);
  // Still set when no window was activated, for instance when MessageBoxA failed; it must not stay
  // on the thread.
  if (t_hook) {
    UnhookWindowsHookEx(t_hook);
    t_hook = nullptr;
  }
  return r;
}

BOOL CALLBACK FindMainWindow(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // One byte more than the name and its zero: a longer class name is cut to 15 characters and
  // still differs from the 14 of kMainWindowClass.
  char name[sizeof kMainWindowClass + 1] = {};
  if (process != GetCurrentProcessId() || !GetClassNameA(window, name, sizeof name) ||
      lstrcmpA(name, kMainWindowClass) != 0)
    return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// The last active pop-up of this process's hidden main window.
HWND BoxOwner() {
  HWND main = nullptr;
  EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&main));
  return main ? GetLastActivePopup(main) : nullptr;
}

}  // namespace

void TMessageBoxes::MakeMainWindow() const {
  if (mainWindow) mainWindow();
}

void TMessageBoxes::Error(const std::string& text) const {
  MakeMainWindow();
  ShowBox(BoxOwner(), title.empty() ? "Error" : title, text, MB_ICONERROR | extraStyle);
}
void TMessageBoxes::Warning(const std::string& text) const {
  MakeMainWindow();
  ShowBox(BoxOwner(), title.empty() ? "Warning" : title, text, MB_ICONWARNING | extraStyle);
}
void TMessageBoxes::Info(const std::string& text) const {
  MakeMainWindow();
  ShowBox(BoxOwner(), title.empty() ? "Information" : title, text, MB_ICONINFORMATION | extraStyle);
}

void TMessageBoxes::ErrorWithCaption(const std::string& caption, const std::string& text) const {
  MakeMainWindow();  // before the plug-ins are asked for the owner
  ErrorWithCaption(activeWindow ? activeWindow() : nullptr, caption, text);
}

void TMessageBoxes::ErrorWithCaption(void* owner, const std::string& caption, const std::string& text) const {
  MakeMainWindow();
  ShowBox(static_cast<HWND>(owner), caption, text, MB_ICONERROR | extraStyle);
}

void ErrorBoxWithCaption(void* owner, const std::string& caption, const std::string& text) {
  ShowBox(static_cast<HWND>(owner), caption, text, MB_ICONERROR);
}

bool AskBox(void* owner, const std::string& caption, const std::string& text, TBoxIcon icon, TBoxButtons buttons) {
  UINT iconStyle = 0;
  switch (icon) {
    case TBoxIcon::Information: iconStyle = MB_ICONINFORMATION; break;
    case TBoxIcon::Question: iconStyle = MB_ICONQUESTION; break;
    case TBoxIcon::Warning: iconStyle = MB_ICONWARNING; break;
    case TBoxIcon::Error: iconStyle = MB_ICONERROR; break;
    case TBoxIcon::None: break;
  }
  UINT buttonStyle = buttons == TBoxButtons::YesNo ? MB_YESNO : buttons == TBoxButtons::OkCancel ? MB_OKCANCEL : MB_OK;
  int r = ShowBox(static_cast<HWND>(owner), caption, text, buttonStyle | iconStyle | MB_SETFOREGROUND);
  // MessageBoxA returns 0 on failure, which counts as a No.
  return r == IDOK || r == IDYES;
}

}  // namespace ky
