// The run state saved in the working folder when a run is suspended for a restart.
#pragma once

#include <string>

namespace ky {

// The four state files of a suspended run.
extern const char* const kRunStateFiles[4];

// Loads the saved state of the run from the folder; false when it cannot be loaded.
bool LoadRunState(const std::string& folder);

}  // namespace ky
