// The environment pass: the project's environment variables (variables of the kind
// vtEnvVar) written into the persistent environment, each change recorded first with the
// value it replaces.
#pragma once

#include "install/passhost.h"

namespace ky {

// The variables of the main database, then those of each package in package order. A
// variable that cannot be set shows "Error setting environment variable "%s"." and the pass
// goes on; the result is true then too. When a variable was set, the NT family is told that
// the environment changed; on Windows 95/98/Me "Reboot" becomes 1.
//
// With add_path only the pieces the variable does not have yet are added and recorded (what
// the uninstallation takes out again); a value that adds nothing leaves the variable alone.
bool EnvVarsPass(TPassContext& ctx);

}  // namespace ky
