// The engine's entry points for plug-ins: the master TStartupInfo and the per-plug-in copies.
// The parameter-block functions work on the blocks of the IEngineHost; the send functions
// register names in its register and deliver through it. The host is the one process-wide
// pointer of the plug-in interface: foreign code calls the entry points without a context.
#pragma once

#include <cstdint>

#include "kyplugin.h"
#include "plugins/enginehost.h"

namespace ky {

// Fills the master record: all 88 bytes zeroed, the two versions, the 19 entry points, PluginID
// 0; and sets the host whose blocks and names the entries use and that delivers messages (may be
// null: every entry then answers 0 and changes nothing). The plug-in host sets it when it is
// attached and clears it when it is detached; calling it again only changes the host.
void InitStartupInfo(IEngineHost* host);
void SetEngineHost(IEngineHost* host);

// The master record (filled on first use when InitStartupInfo was not called yet).
const TStartupInfo& MasterStartupInfo();
// The copy a plug-in receives: the master record with PluginID set.
TStartupInfo StartupInfoFor(int32_t pluginID);

}  // namespace ky
