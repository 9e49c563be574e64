// The Windows side of the plug-in host.
//
// At engine start, on the main thread, once the hidden main window exists and the main
// database is read (the window procedure hands message 0x5911 to CrossThreadSendHandler):
//     engine.host.Attach(database, WindowsHostPlatform(engine.mainWindow), WindowsHostServices());
#pragma once

#include <cstdint>
#include <functional>

#include "plugins/hostplatform.h"
#include "plugins/hostservices.h"

namespace ky {

// The window message that carries a send from another thread to the main window.
constexpr unsigned kCrossThreadSendMessage = 0x5911;

// Libraries through LoadLibraryA, structured exceptions of plug-ins contained, boxes through
// the engine's message boxes, and sends from other threads carried to the thread of
// `mainWindow` with the window message 0x5911 (on the calling thread when there is none).
// Call it on the main thread: the platform's IsMainThread answers for the calling thread.
THostPlatform WindowsHostPlatform(void* mainWindow);
// The same with the main window asked for at each send (it may be made after the host is connected).
THostPlatform WindowsHostPlatform(std::function<void*()> mainWindow);

// DefaultHostServices() with the setup's icon for CM_GETINSTALLICON.
THostServices WindowsHostServices();

// The main window's handler of message 0x5911: wParam is the send record, delivered by its
// host and freed; the answer goes back to the sending thread.
intptr_t CrossThreadSendHandler(uintptr_t record);

}  // namespace ky
