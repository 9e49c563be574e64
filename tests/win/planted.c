/* A library planted beside the setup under the name of a system library (sfc.dll,
 * version.dll) by the DLL-planting tests: when any process loads it, it leaves a file
 * "C:\planted\<its file name>.txt" naming the process. It exports what the real libraries
 * export to the setup, as stubs, so that a process that imports it still starts. */
#include <windows.h>

static void Mark(HINSTANCE self) {
  char path[MAX_PATH], exe[MAX_PATH], mark[MAX_PATH + 32];
  DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
  const char* name = path;
  for (DWORD i = 0; i < n; ++i)
    if (path[i] == '\\' || path[i] == '/') name = path + i + 1;
  CreateDirectoryA("C:\\planted", NULL);
  wsprintfA(mark, "C:\\planted\\%s.txt", name);
  HANDLE f = CreateFileA(mark, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0, len = GetModuleFileNameA(NULL, exe, MAX_PATH);
  WriteFile(f, exe, len, &written, NULL);
  CloseHandle(f);
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) Mark(self);
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI SfcIsFileProtected(HANDLE h, LPCWSTR file) { (void)h; (void)file; return FALSE; }
__declspec(dllexport) DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle) {
  (void)file;
  if (handle) *handle = 0;
  return 0;
}
__declspec(dllexport) BOOL WINAPI GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, LPVOID data) {
  (void)file; (void)handle; (void)size; (void)data;
  return FALSE;
}
__declspec(dllexport) BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR sub, LPVOID* out, PUINT len) {
  (void)block; (void)sub; (void)out; (void)len;
  return FALSE;
}
