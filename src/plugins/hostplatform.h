// The operating-system side of the plug-in host: libraries, guarded calls into plug-ins, the
// message boxes and the carrying of sends from other threads to the main thread. The Windows
// build fills it with the real calls (WindowsHostPlatform); the portable default loads no
// library, calls plug-ins directly (C++ exceptions contained) and delivers every send on the
// calling thread.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace ky {

// A send handed from another thread to the main thread. The sending thread allocates it; the
// main thread delivers it, stores the answer (or the exception that left the delivery) in the
// sender's slots and frees it.
#pragma pack(push, 1)
struct TCrossThreadSendRecord {
  int32_t Sender;
  int32_t Message;
  int32_t Params;
  int32_t Result;
  uint8_t Broadcast;
  uint8_t DestroyParams;
};
#pragma pack(pop)
static_assert(sizeof(TCrossThreadSendRecord) == 18);

class TPluginHost;

struct TCrossThreadSend {
  TCrossThreadSendRecord Record{};
  TPluginHost* Host = nullptr;  // the host that delivers it on the main thread
  // A message to one plug-in (SendToPlugin): Record.Sender is then the target's number.
  bool ToPlugin = false;
  std::exception_ptr* Error = nullptr;  // where the main thread puts an exception of the delivery
};

struct THostPlatform {
  // Libraries: load (none on failure), look up an export (none when missing), unload.
  std::function<void*(const std::string& path)> LoadLibrary;
  std::function<void*(void* module, const char* name)> GetExport;
  std::function<void(void* module)> FreeLibrary;
  // Full paths of the "*.dll" files of a folder ending in a backslash, in the order the file
  // system lists them; folders and volume labels excluded.
  std::function<std::vector<std::string>(const std::string& folder)> FindLibraries;

  // Runs fn(arg) so that an exception raised inside a plug-in ends only that call: false then.
  bool (*CallGuarded)(void (*fn)(void*), void* arg) = nullptr;

  // Makes ready what the windows of plug-ins may count on the host for (the common controls'
  // window classes). The host calls it once, before a plug-in's event procedure first gets
  // any event but EV_LOAD: the event that only asks a plug-in just started whether it stays
  // (a plug-in that builds common controls as it loads initialises them itself). Empty: none.
  std::function<void()> PrepareWindows;

  // A message box with the error icon, owned by `owner` (0: none).
  std::function<void(const std::string& caption, const std::string& text, intptr_t owner)> ErrorBox;

  // True on the engine's main thread.
  std::function<bool()> IsMainThread;
  // Hands the send to the main thread and waits; the answer of its delivery. Empty: sends
  // from other threads are delivered on the calling thread.
  std::function<int32_t(TCrossThreadSend* send)> SendToMainThread;
};

// Contains C++ exceptions only (what plug-ins built into a test program raise).
bool CallGuardedPortable(void (*fn)(void*), void* arg);

// Libraries none, calls through CallGuardedPortable, no boxes, every thread counts as main.
THostPlatform PortableHostPlatform();

}  // namespace ky
