// Opening and creating registry keys from text paths (Windows code only).
#pragma once

#include <string>

#include "sys/handles.h"
#include "sys/regtext.h"

namespace ky {

HKEY RootKeyHandle(RegRoot root);

// RegOpenKeyExA on the split path with access ORed with the view flag; empty on failure.
RegKey OpenRegPath(const std::string& path, REGSAM access);

// RegCreateKeyExA on the split path with KEY_WRITE ORed with the view flag, creating every
// missing key on the way; empty on failure.
RegKey CreateRegPath(const std::string& path);

}  // namespace ky
