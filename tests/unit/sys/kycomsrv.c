/* A tiny self-registering COM server for the registration tests. Its entry points write (or
   remove) the value HKLM\Software\KyComTest\<file name of the library> (KyEngineComTest for
   kycomsrv_engine.dll) holding the library's
   path (the unregistration removes the key with the last value), and answer the HRESULT given in the environment variable KY_COMSRV_RESULT (S_OK when
   it is not set). With KY_COMSRV_FAULT set they fault instead. Built without
   DllUnregisterServer when KY_NO_UNREGISTER is defined. */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#define EXPORT __declspec(dllexport)

/* The key of the marks: the engine's tests use a server of their own with its own key, so that
   they never share a key with the registration tests running beside them. */
#ifdef KY_ENGINE_MARKS
#define KY_MARKS "Software\\KyEngineComTest"
#else
#define KY_MARKS "Software\\KyComTest"
#endif

static HINSTANCE g_self;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) g_self = instance;
  return TRUE;
}

static HRESULT Answer(void) {
  char text[32];
  if (GetEnvironmentVariableA("KY_COMSRV_FAULT", text, sizeof text)) *(volatile int*)0 = 1;
  if (!GetEnvironmentVariableA("KY_COMSRV_RESULT", text, sizeof text)) return S_OK;
  return (HRESULT)strtoul(text, 0, 0);
}

static HRESULT Mark(BOOL set) {
  char path[MAX_PATH];
  const char* name;
  HKEY key;
  HRESULT hr = Answer();
  GetModuleFileNameA(g_self, path, MAX_PATH);
  name = strrchr(path, '\\') ? strrchr(path, '\\') + 1 : path;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, KY_MARKS, 0, 0, 0, KEY_ALL_ACCESS, 0, &key, 0) != ERROR_SUCCESS)
    return E_FAIL;
  if (set) {
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)path, (DWORD)strlen(path) + 1);
    RegCloseKey(key);
    return hr;
  }
  RegDeleteValueA(key, name);
  {
    /* The last mark gone, the key goes too: the unregistration leaves nothing of the server. */
    DWORD values = 1, subkeys = 1;
    RegQueryInfoKeyA(key, 0, 0, 0, &subkeys, 0, 0, &values, 0, 0, 0, 0);
    RegCloseKey(key);
    if (values == 0 && subkeys == 0) RegDeleteKeyA(HKEY_LOCAL_MACHINE, KY_MARKS);
  }
  return hr;
}

EXPORT HRESULT WINAPI DllRegisterServer(void) { return Mark(TRUE); }
#ifndef KY_NO_UNREGISTER
EXPORT HRESULT WINAPI DllUnregisterServer(void) { return Mark(FALSE); }
#endif
