// The installation driver: one complete run from the main package to the reboot decision.
#pragma once

#include <memory>

namespace ky {

class TEngine;
class TkyMainDatabase;

// Runs the phases of a run in order in the engine context on the main database (fresh, or
// loaded from the saved state of a resumed run) and frees it at the end; true when the run
// succeeded.
bool RunDriver(TEngine& engine, std::unique_ptr<TkyMainDatabase> db);

}  // namespace ky
