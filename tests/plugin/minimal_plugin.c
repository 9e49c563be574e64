/* The smallest useful plug-in, in plain C: it asks for the variable "InstallPath" when the
   dialogs are due and lets the installation go on. Built with -Wl,--kill-at, so the exports
   carry their plain names without a .def file. */
#include <string.h>

#include "kyplugin.h"

static TStartupInfo engine;

static KyInt32 KY_STDCALL OnMessage(KyInt32 message, const char* name, KyInt32 params, KyInt32 result) {
  (void)name;
  (void)result;
  if (message == EV_SHOWDIALOGS && engine.GetParamBool(params, 0) == 0) {
    KyInt32 args = engine.CreateParamsBlock();
    KyInt32 value = engine.CreateParamsBlock();
    engine.AddParamStr(args, "InstallPath");
    engine.SendMessage(engine.PluginID, CM_GETVARIABLE, args, value, 0, 1); /* args destroyed */
    /* engine.GetParamStr(value, 0) is the folder; a real plug-in would show it on a page. */
    engine.DestroyParamsBlock(value);
  }
  return 0; /* 0: not handled, the installation goes on */
}

KY_PLUGIN_EXPORT void KY_STDCALL GetPluginInfo(TPluginInfo* info) {
  info->RequiredEngineVersion = KY_ENGINE_VERSION;
  strcpy(info->Name, "minimal");        /* = <plugin id="minimal"> in the project */
  strcpy(info->Title, "Minimal plug-in");
  info->EventProc = OnMessage;
}

KY_PLUGIN_EXPORT void KY_STDCALL SetStartupInfo(const TStartupInfo* info) {
  engine = *info; /* the pointer is valid only during this call */
}
