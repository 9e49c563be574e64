#include "plugins/sehguard_win.h"

#include "sys/win.h"

#include <intrin.h>

namespace ky {

namespace {

// An exception registration record (previous, handler, as the system walks them from fs:[0])
// followed by what the handler needs to return to the guard.
struct GuardFrame {
  GuardFrame* previous;
  void* handler;
  void* jump[5];
  DWORD code;
};

extern "C" EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* record, void* establisher,
                                                      CONTEXT*, void*) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
    return ExceptionContinueSearch;
  GuardFrame* frame = static_cast<GuardFrame*>(establisher);
  frame->code = record->ExceptionCode;
  // Runs the unwind handlers of every frame newer than ours and leaves fs:[0] at our record.
  RtlUnwind(establisher, nullptr, record, nullptr);
  __builtin_longjmp(frame->jump, 1);
}

struct EventCall {
  TEventProc proc;
  int32_t message;
  const char* name;
  int32_t params;
  int32_t result;
  int32_t answer;
};

void CallEvent(void* arg) {
  EventCall* call = static_cast<EventCall*>(arg);
  call->answer = call->proc(call->message, call->name, call->params, call->result);
}

}  // namespace

__attribute__((noinline)) bool CallGuarded(void (*fn)(void*), void* arg, uint32_t* exceptionCode) {
  GuardFrame frame;
  frame.previous = reinterpret_cast<GuardFrame*>(__readfsdword(0));
  frame.handler = reinterpret_cast<void*>(&GuardHandler);
  frame.code = 0;
  __writefsdword(0, reinterpret_cast<DWORD>(&frame));
  if (__builtin_setjmp(frame.jump) == 0) {
    fn(arg);
    __writefsdword(0, reinterpret_cast<DWORD>(frame.previous));
    return true;
  }
  __writefsdword(0, reinterpret_cast<DWORD>(frame.previous));
  if (exceptionCode) *exceptionCode = frame.code;
  return false;
}

bool CallEventProcGuarded(TEventProc proc, int32_t message, const char* name, int32_t params,
                          int32_t result, int32_t& answer, uint32_t* exceptionCode) {
  EventCall call{proc, message, name, params, result, 0};
  bool ok = CallGuarded(CallEvent, &call, exceptionCode);
  answer = ok ? call.answer : 0;
  return ok;
}

}  // namespace ky
