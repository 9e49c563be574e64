#include "driver/engine.h"

namespace ky {

EngineState& Engine() {
  static EngineState state;
  return state;
}

}  // namespace ky
