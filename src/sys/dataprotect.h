// Secrets sealed for the current user with the system's data protection (CryptProtectData):
// only the same user on the same machine can open them again.
#pragma once

#include <string>

namespace ky {

// False when the system cannot seal or open (the outputs are then unchanged).
bool ProtectForUser(const std::string& clear, std::string& sealed);
bool UnprotectForUser(const std::string& sealed, std::string& clear);

}  // namespace ky
