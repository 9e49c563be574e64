/* A self-registering COM server program for the registration tests: "/REGSERVER" writes the
   value HKLM\Software\KyComTest\<file name of the program> holding its current folder,
   "/UNREGSERVER" removes it. The exit code is KY_COMSRV_EXIT (0 when it is not set). */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
  char path[MAX_PATH], folder[MAX_PATH], text[32];
  const char* name;
  HKEY key;
  if (argc != 2) return 99;
  GetModuleFileNameA(0, path, MAX_PATH);
  GetCurrentDirectoryA(MAX_PATH, folder);
  name = strrchr(path, '\\') ? strrchr(path, '\\') + 1 : path;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\KyComTest", 0, 0, 0, KEY_ALL_ACCESS, 0, &key, 0) != ERROR_SUCCESS)
    return 98;
  if (_stricmp(argv[1], "/REGSERVER") == 0)
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)folder, (DWORD)strlen(folder) + 1);
  else if (_stricmp(argv[1], "/UNREGSERVER") == 0)
    RegDeleteValueA(key, name);
  else
    return 97;
  RegCloseKey(key);
  if (!GetEnvironmentVariableA("KY_COMSRV_EXIT", text, sizeof text)) return 0;
  return atoi(text);
}
