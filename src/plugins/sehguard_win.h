// Calling into a plug-in so that a structured exception raised inside it (an access
// violation, a Delphi or MSVC C++ exception that its code lets escape) ends only that call.
// The guard is a frame-based handler registered around the call: exceptions the plug-in
// handles itself never reach it; for one that would leave the plug-in, the plug-in's frames
// are unwound (their cleanup handlers run) and the call returns false.
#pragma once

#include <cstdint>

#include "kyplugin.h"

namespace ky {

// Runs fn(arg). False when a structured exception left it; its code goes to *exceptionCode.
bool CallGuarded(void (*fn)(void*), void* arg, uint32_t* exceptionCode = nullptr);

// EventProc(message, name, params, result) under the guard; the answer in `answer`.
bool CallEventProcGuarded(TEventProc proc, int32_t message, const char* name, int32_t params,
                          int32_t result, int32_t& answer, uint32_t* exceptionCode = nullptr);

}  // namespace ky
