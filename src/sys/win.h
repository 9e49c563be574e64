// The one way engine code includes the Windows API: the 8-bit A-functions, and none of the
// A/W name macros that clash with the engine's own function names.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef DeleteFile
#undef CopyFile
#undef MoveFile
#undef CreateFile
#undef GetObject
#undef LoadLibrary
#undef FindResource
#undef SendMessage
#undef PostMessage
#undef MessageBox
#undef GetMessage
