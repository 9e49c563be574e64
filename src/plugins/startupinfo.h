// The engine's entry points for plug-ins: the master TStartupInfo and the per-plug-in copies.
// The parameter-block functions work on ParamsBlocks(); the send functions register names in
// MessageNames() and deliver through the IEngineHost.
#pragma once

#include <cstdint>

#include "kyplugin.h"
#include "plugins/enginehost.h"

namespace ky {

// Fills the master record: all 88 bytes zeroed, the two versions, the 19 entry points, PluginID
// 0; and sets the host that delivers messages (may be null: sends then answer 0, honouring
// destroyParams). Called once at the start of the driver; calling it again only changes the host.
void InitStartupInfo(IEngineHost* host);
void SetEngineHost(IEngineHost* host);

// The master record (filled on first use when InitStartupInfo was not called yet).
const TStartupInfo& MasterStartupInfo();
// The copy a plug-in receives: the master record with PluginID set.
TStartupInfo StartupInfoFor(int32_t pluginID);

}  // namespace ky
