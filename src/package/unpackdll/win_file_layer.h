// The file layer of the Windows extractor library: Windows file handles, the stored local
// DOS date-time and the attributes read-only, hidden, system and archive.
#pragma once

#include "package/file_layer.h"

namespace ky {

TFileLayer& WinFileLayer();

}  // namespace ky
