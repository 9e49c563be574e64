/* A library that imports kydepbase.dll, which lies in its own folder only. */
#include <windows.h>

__declspec(dllimport) int __cdecl BaseValue(void);

__declspec(dllexport) int __cdecl TopValue(void) { return BaseValue() * 6; }
