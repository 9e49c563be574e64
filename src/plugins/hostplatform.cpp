#include "plugins/hostplatform.h"

#include <thread>

namespace ky {

namespace {
// The thread that starts the process is the engine's main thread.
const std::thread::id gMainThread = std::this_thread::get_id();
}  // namespace

bool CallGuardedPortable(void (*fn)(void*), void* arg) {
  try {
    fn(arg);
    return true;
  } catch (...) {
    return false;
  }
}

THostPlatform PortableHostPlatform() {
  THostPlatform p;
  p.LoadLibrary = [](const std::string&) -> void* { return nullptr; };
  p.GetExport = [](void*, const char*) -> void* { return nullptr; };
  p.FreeLibrary = [](void*) {};
  p.FindLibraries = [](const std::string&) { return std::vector<std::string>(); };
  p.CallGuarded = CallGuardedPortable;
  p.IsMainThread = [] { return std::this_thread::get_id() == gMainThread; };
  return p;
}

}  // namespace ky
