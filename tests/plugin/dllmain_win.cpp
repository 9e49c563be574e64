// The DLL shell of the scripted test plug-in: its entry, the two exports (exported by their
// plain names through kyscripted.def) and the message entry point.
#include "sys/win.h"

#include <map>

#include "plugin_core.h"

namespace {

HMODULE gModule = nullptr;

class WinEnvironment : public ky::scripted::IPluginEnvironment {
public:
  std::string ModulePath() override {
    char path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(gModule, path, MAX_PATH);
    return std::string(path, n);
  }
  // A plain system exception, like the ones plug-ins written in any language raise.
  [[noreturn]] void Raise() override {
    RaiseException(0xE04B5950u, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    for (;;) ExitProcess(3);  // not reached: the exception cannot be continued
  }
  void After(int32_t ms, std::function<void()> callback) override {
    UINT_PTR id = SetTimer(nullptr, 0, static_cast<UINT>(ms), TimerProc);
    if (id) Pending()[id] = std::move(callback);
  }

private:
  static std::map<UINT_PTR, std::function<void()>>& Pending() {
    static std::map<UINT_PTR, std::function<void()>> pending;
    return pending;
  }
  static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    auto it = Pending().find(id);
    if (it == Pending().end()) return;
    std::function<void()> callback = std::move(it->second);
    Pending().erase(it);
    try {
      callback();
    } catch (...) {
    }
  }
};

KyInt32 KY_STDCALL EventProcEntry(KyInt32 message, const char* name, KyInt32 params, KyInt32 result);

WinEnvironment gEnvironment;
ky::scripted::ScriptedPlugin gPlugin(gEnvironment, EventProcEntry);

KyInt32 KY_STDCALL EventProcEntry(KyInt32 message, const char* name, KyInt32 params, KyInt32 result) {
  try {
    return gPlugin.EventProc(message, name, params, result);
  } catch (...) {  // C++ exceptions cannot cross into the engine
    return 0;
  }
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    gModule = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

void KY_STDCALL GetPluginInfo(TPluginInfo* info) {
  try {
    gPlugin.GetPluginInfo(info);
  } catch (...) {
  }
}

void KY_STDCALL SetStartupInfo(const TStartupInfo* info) {
  try {
    gPlugin.SetStartupInfo(info);
  } catch (...) {
  }
}

}  // extern "C"
