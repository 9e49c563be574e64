/*
 * Runs a function on a second thread while the calling thread goes on dispatching window messages,
 * and hands the result back as the thread's exit code.
 */
#include "sys/worker.h"

#include <exception>

#include "sys/handles.h"
#include "sys/win.h"

#include <objbase.h>

namespace ky {

namespace {

struct WorkerCall {
  const std::function<int32_t()>* body;
};

DWORD WINAPI WorkerMain(LPVOID param) {
  auto* call = static_cast<WorkerCall*>(param);
  const HRESULT com = CoInitialize(nullptr);
  int32_t code = 1;
  try {
    code = (*call->body)();
  } catch (...) {
    code = 1;
  }
  // S_FALSE also needs its matching CoUninitialize; a failed CoInitialize must not get one.
  if (SUCCEEDED(com)) CoUninitialize();
  return static_cast<DWORD>(code);
}

}  // namespace

// `call` sits on this stack and only points at body, so this must not return before the thread has
// ended.
int32_t RunWorker(const std::function<int32_t()>& body) {
  WorkerCall call{&body};
  WinHandle owned(CreateThread(nullptr, 0, WorkerMain, &call, 0, nullptr));
  if (!owned) return -1;
  HANDLE thread = owned.get();
  for (;;) {
    const DWORD wait = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) break;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (wait == WAIT_FAILED) {
      WaitForSingleObject(thread, INFINITE);
      break;
    }
  }
  DWORD code = 1;
  GetExitCodeThread(thread, &code);
  return static_cast<int32_t>(code);
}

}  // namespace ky
