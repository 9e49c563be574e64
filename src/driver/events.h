// How the driver and the package layer send engine events: through the plug-in host once it
// is connected; until then nobody answers (0).
#pragma once

#include <cstdint>
#include <functional>

namespace ky {

// event, params handle, result handle, DestroyParams, Broadcast -> the answer
using EngineEventSender = std::function<int32_t(int32_t, int32_t, int32_t, bool, bool)>;
void SetEngineEventSender(EngineEventSender sender);

int32_t EngineSendEvent(int32_t event, int32_t params, int32_t result, bool destroyParams, bool broadcast);

// The abort flag and EV_ABORTINSTALL to everyone.
void EngineAbort();

}  // namespace ky
