#include "plugins/hostplatform_win.h"

#include "sys/win.h"

#include <commctrl.h>

#include "plugins/host.h"
#include "plugins/sehguard_win.h"
#include "ui/msgbox.h"

namespace ky {

namespace {

std::vector<std::string> FindLibraries(const std::string& folder) {
  std::vector<std::string> found;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "*.dll").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return found;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) found.push_back(folder + data.cFileName);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return found;
}

bool CallGuardedWin(void (*fn)(void*), void* arg) { return CallGuarded(fn, arg, nullptr); }

int32_t LoadMainIcon(bool small) {
  int size = small ? 16 : 32;
  HANDLE icon = LoadImageA(GetModuleHandleA(nullptr), "MAINICON", IMAGE_ICON, size, size, 0);
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(icon));
}

}  // namespace

THostPlatform WindowsHostPlatform(void* mainWindow) {
  return WindowsHostPlatform([mainWindow] { return mainWindow; });
}

THostPlatform WindowsHostPlatform(std::function<void*()> mainWindow) {
  THostPlatform p;
  p.LoadLibrary = [](const std::string& path) -> void* { return LoadLibraryA(path.c_str()); };
  p.GetExport = [](void* module, const char* name) -> void* {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
  };
  p.FreeLibrary = [](void* module) { ::FreeLibrary(static_cast<HMODULE>(module)); };
  p.FindLibraries = FindLibraries;
  // Plug-ins may create common controls (dialog templates too) and count on the host to have
  // registered their window classes. Loading the library costs a start that shows nothing
  // (under Wine it starts the display driver): done before the first event a plug-in could
  // answer with a window, not at start.
  p.PrepareWindows = [] { InitCommonControls(); };
  p.CallGuarded = CallGuardedWin;
  p.ErrorBox = [](const std::string& caption, const std::string& text, intptr_t owner) {
    ErrorBoxWithCaption(reinterpret_cast<void*>(owner), caption, text);
  };
  const DWORD mainThread = GetCurrentThreadId();  // the host is connected on the main thread
  p.IsMainThread = [mainThread] { return GetCurrentThreadId() == mainThread; };
  p.SendToMainThread = [mainWindow = std::move(mainWindow)](TCrossThreadSend* send) -> int32_t {
    HWND window = static_cast<HWND>(mainWindow());
    if (!window) return send->Host->DeliverCrossThreadSend(send);
    return static_cast<int32_t>(
        SendMessageA(window, kCrossThreadSendMessage, reinterpret_cast<WPARAM>(send), 0));
  };
  return p;
}

THostServices WindowsHostServices() {
  THostServices s = DefaultHostServices();
  s.LoadInstallIcon = LoadMainIcon;
  return s;
}

intptr_t CrossThreadSendHandler(uintptr_t record) {
  auto* send = reinterpret_cast<TCrossThreadSend*>(record);
  return send->Host->DeliverCrossThreadSend(send);
}

}  // namespace ky
