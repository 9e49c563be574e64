// The DLL shell of the scripted test plug-in: its entry, the two exports (exported by their
// plain names through kyscripted.def) and the message entry point.
#include "sys/win.h"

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
