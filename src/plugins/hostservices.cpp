#include "plugins/hostservices.h"

namespace ky {

// The event-script runner, the feature and install-type rules, sizes, the password check, the
// language switch, the install log and the installation's threads are connected by the driver
// as their parts are built; none is available to the host on its own yet.
THostServices DefaultHostServices() { return THostServices(); }

}  // namespace ky
