// The environment of the running process and the notice that the persistent one changed.
#pragma once

#include <string>

namespace ky {

// The variable of the running process; empty when it is missing or empty.
std::string ProcessEnvironmentVariable(const std::string& name);

// Tells every top-level window that "Environment" changed (WM_SETTINGCHANGE, abort if hung,
// at most 5000 ms).
void BroadcastEnvironmentChange();

}  // namespace ky
