/*
 * Supplies a platform without an operating system behind it: library calls that find nothing, and
 * a guard that turns a C++ exception into false.
 */
#include "plugins/hostplatform.h"

#include <thread>

namespace ky {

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
  const std::thread::id mainThread = std::this_thread::get_id();  // the host is connected on the main thread
  // Compares against the thread that built the platform; with SendToMainThread left empty, no send
  // is carried over.
  p.IsMainThread = [mainThread] { return std::this_thread::get_id() == mainThread; };
  return p;
}

}  // namespace ky
