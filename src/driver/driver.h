// The installation driver: one complete run from the main package to the reboot decision.
#pragma once

namespace ky {

// Runs the phases of a run in order; true when the run succeeded.
bool RunDriver();

}  // namespace ky
