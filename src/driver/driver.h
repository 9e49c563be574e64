// The installation driver: one complete run from the main package to the reboot decision.
#pragma once

namespace ky {

class TEngine;

// Runs the phases of a run in order in the engine context; true when the run succeeded.
bool RunDriver(TEngine& engine);

}  // namespace ky
