// The wizard plug-in's two exports. It is built on include/kyplugin.h alone: everything it
// knows of the run it learns from events, commands, variables and feature states.
#include <string.h>

#include "wizard.h"

namespace {

// The plug-in's state: one wizard per loaded library.
wizard::TWizard* g_wizard = nullptr;

KyInt32 KY_STDCALL OnMessage(KyInt32 message, const char* name, KyInt32 params, KyInt32 result) {
  if (!g_wizard) return 0;
  const int answer = g_wizard->OnMessage(message, name, params, result);
  if (message == EV_UNLOAD) {
    delete g_wizard;
    g_wizard = nullptr;
  }
  return answer;
}

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&OnMessage), &module);
  return module;
}

}  // namespace

extern "C" {

KY_PLUGIN_EXPORT void KY_STDCALL GetPluginInfo(TPluginInfo* info) {
  info->RequiredEngineVersion = KY_ENGINE_VERSION;
  strcpy(info->Name, "wizard");
  strcpy(info->Title, "Ombrix wizard");
  info->EventProc = OnMessage;
}

KY_PLUGIN_EXPORT void KY_STDCALL SetStartupInfo(const TStartupInfo* info) {
  if (!g_wizard) g_wizard = new wizard::TWizard();
  g_wizard->Engine().Attach(*info);
  g_wizard->SetModule(ThisModule());
}

}  // extern "C"
