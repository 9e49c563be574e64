// Calling a function whose parameters are known only at run time: the 32-bit values are laid
// on the processor stack as the calling conventions of 32-bit Windows code expect them, the
// function is called, and the stack is put back as it was, whatever the function removed
// (stdcall and pascal functions remove their parameters, cdecl ones leave them).
//
// The call runs under a frame-based exception handler: a structured exception that leaves the
// function (an access violation, a foreign language's exception) unwinds the function's frames
// and ends only the call.
#pragma once

#include <cstdint>

namespace ky {

// Calls proc(args[0], ..., args[count - 1]). With firstFirst (the pascal order) args[0] is
// pushed first and lies farthest from the return address; otherwise args[0] lies next to it
// (stdcall and cdecl). The function's 32-bit result (EAX) goes to `result`.
// False when a structured exception left the function; its code goes to *exceptionCode.
bool CallWithStackArgs(const void* proc, const std::uint32_t* args, std::uint32_t count, bool firstFirst,
                       std::uint32_t& result, std::uint32_t* exceptionCode = nullptr);

}  // namespace ky
