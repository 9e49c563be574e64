/*
 * Keeps one process-wide sender, empty until it is set, through which the engine's events pass.
 */
#include "driver/events.h"

#include "driver/engine.h"
#include "kyplugin.h"

namespace ky {

// Built on first use, so it exists however early a sender is set.
static EngineEventSender& Sender() {
  static EngineEventSender sender;
  return sender;
}

void SetEngineEventSender(EngineEventSender sender) { Sender() = std::move(sender); }

int32_t EngineSendEvent(int32_t event, int32_t params, int32_t result, bool destroyParams, bool broadcast) {
  if (!Sender()) return 0;
  return Sender()(event, params, result, destroyParams, broadcast);
}

void EngineAbort() {
  Engine().abortFlag = true;
  EngineSendEvent(EV_ABORTINSTALL, 0, 0, false, true);
}

}  // namespace ky
