// A piece of work on a worker thread while the calling thread keeps handling its window
// messages (so that sends the worker hands to the main window are answered).
#pragma once

#include <cstdint>
#include <functional>

namespace ky {

// Runs body on a new thread with COM initialised (apartment-threaded) and waits for it,
// dispatching the calling thread's messages meanwhile. The answer is the body's exit code;
// an exception leaving the body gives 1. -1 when the thread could not be started.
int32_t RunWorker(const std::function<int32_t()>& body);

}  // namespace ky
