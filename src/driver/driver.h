// The installation driver: one complete run from the main package to the reboot decision.
#pragma once

#include <memory>

namespace ky {

class TkyMainDatabase;

// Runs the phases of a run in order on the main database (fresh, or loaded from the saved
// state of a resumed run) and frees it at the end; true when the run succeeded.
bool RunDriver(std::unique_ptr<TkyMainDatabase> db);

}  // namespace ky
