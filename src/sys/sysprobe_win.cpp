/*
 * Answers each question by trying the operation itself: listing windows, opening the mutex or
 * creating the object. Whatever is opened or created is held by a scoped owner, so it is released
 * on return.
 */
#include "sys/sysprobe.h"

#include <objbase.h>

#include "sys/handles.h"

namespace ky {

namespace {

struct WindowSearch {
  // A pointer is enough, because EnumWindows returns only after the last callback.
  const std::function<bool(const std::string&)>* match;
  bool found = false;
};

BOOL CALLBACK VisitWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  char title[1024] = {};
  // Longer titles are cut to 1023 bytes; an untitled window is offered as empty text.
  int n = GetWindowTextA(window, title, sizeof title);
  if ((*search->match)(std::string(title, n > 0 ? static_cast<size_t>(n) : 0))) {
    search->found = true;
    return FALSE;
  }
  return TRUE;
}

bool ParseGuid(const std::string& text, GUID& guid) {
  wchar_t wide[64] = {};
  if (text.size() >= 64 || MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, 64) == 0) return false;
  return SUCCEEDED(CLSIDFromString(wide, &guid));
}

}  // namespace

bool AnyTopLevelWindow(const std::function<bool(const std::string& title)>& match) {
  WindowSearch search{&match};
  // The result is ignored, since it is also FALSE when the callback stops at a match.
  EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool MutexExists(const std::string& name) {
  WinHandle mutex(OpenMutexA(READ_CONTROL, FALSE, name.c_str()));
  return mutex.valid();
}

bool CanCreateInProcess(const std::string& clsid, const std::string& iid) {
  GUID classID{}, interfaceID{};
  if (!ParseGuid(clsid, classID) || !ParseGuid(iid, interfaceID)) return false;
  // Declared before the instance, so that the instance is released while COM is still initialised.
  const ComScope com;
  ComPtr<IUnknown> instance;
  return SUCCEEDED(CoCreateInstance(classID, nullptr, CLSCTX_INPROC_SERVER, interfaceID, instance.out())) &&
         instance;
}

}  // namespace ky
