/* The dependency of kydeptop.dll; both live in a folder of their own, off the search path. */
#include <windows.h>

__declspec(dllexport) int __cdecl BaseValue(void) { return 7; }
