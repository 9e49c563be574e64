#include "sys/callthunk_win.h"

#include "sys/win.h"

#include <intrin.h>

#if !defined(__i386__)
#error "the stack thunk is written for 32-bit x86 code"
#endif

namespace {

// thunk(proc, args, count, firstFirst), cdecl: copies the values onto a fresh, 16-byte aligned
// area below its frame, exactly as the pushes of a call would leave them, calls proc and
// returns its EAX. ESP is restored from EBP afterwards, so the stack is the same whether the
// function removed its parameters or not (or removed the wrong number). EBX, ESI, EDI and
// EBP are preserved across the call by every Windows calling convention.
__attribute__((naked, noinline)) std::uint32_t __cdecl StackThunk(const void*, const std::uint32_t*, std::uint32_t,
                                                                  std::uint32_t) {
  asm(R"(
    pushl %ebp
    movl  %esp, %ebp
    pushl %esi
    pushl %edi
    movl  12(%ebp), %esi        # args
    movl  16(%ebp), %ecx        # count
    movl  %ecx, %eax
    shll  $2, %eax              # the size of the parameter area
    subl  %eax, %esp
    andl  $-16, %esp
    cmpl  $0, 20(%ebp)
    jne   1f
    movl  %esp, %edi            # args[0] next to the return address, args[i] above it
    cld
    rep movsl
    jmp   3f
1:
    leal  -4(%esp,%eax), %edi   # pascal order: args[0] farthest from the return address
    testl %ecx, %ecx
    jz    3f
2:
    movl  (%esi), %edx
    movl  %edx, (%edi)
    addl  $4, %esi
    subl  $4, %edi
    decl  %ecx
    jnz   2b
3:
    call  *8(%ebp)
    leal  -8(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebp
    ret
)");
}

}  // namespace

namespace ky {

namespace {

// An exception registration record (previous, handler, as the system walks them from fs:[0])
// followed by what the handler needs to return to the guarded call.
struct ThunkGuardFrame {
  ThunkGuardFrame* previous;
  void* handler;
  void* jump[5];
  DWORD code;
};

extern "C" EXCEPTION_DISPOSITION __cdecl KyThunkGuardHandler(EXCEPTION_RECORD* record, void* establisher,
                                                             CONTEXT*, void*) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  ThunkGuardFrame* frame = static_cast<ThunkGuardFrame*>(establisher);
  frame->code = record->ExceptionCode;
  // Runs the unwind handlers of every frame newer than ours and leaves fs:[0] at our record.
  RtlUnwind(establisher, nullptr, record, nullptr);
  __builtin_longjmp(frame->jump, 1);
}

}  // namespace

__attribute__((noinline)) bool CallWithStackArgs(const void* proc, const std::uint32_t* args, std::uint32_t count,
                                                 bool firstFirst, std::uint32_t& result,
                                                 std::uint32_t* exceptionCode) {
  ThunkGuardFrame frame;
  frame.previous = reinterpret_cast<ThunkGuardFrame*>(__readfsdword(0));
  frame.handler = reinterpret_cast<void*>(&KyThunkGuardHandler);
  frame.code = 0;
  __writefsdword(0, reinterpret_cast<DWORD>(&frame));
  if (__builtin_setjmp(frame.jump) == 0) {
    result = StackThunk(proc, args, count, firstFirst ? 1 : 0);
    __writefsdword(0, reinterpret_cast<DWORD>(frame.previous));
    return true;
  }
  __writefsdword(0, reinterpret_cast<DWORD>(frame.previous));
  if (exceptionCode) *exceptionCode = frame.code;
  return false;
}

}  // namespace ky
