// The administrator test and the security-identifier helper it rests on. The security
// functions are looked up at run time (Windows 95/98/Me lack them).
#pragma once

#include <cstdint>
#include <string>

#include "sys/errors.h"

namespace ky {

class ESecurityError : public Exception {
public:
  explicit ESecurityError(const std::string& message) : Exception(message) {}
};

// Packed well-known identifier: bits 0-7 the identifier authority, 8-15 the first
// sub-authority, 16-31 the second (0 = absent).
constexpr uint32_t kAdministratorsSid = 0x02202005;  // S-1-5-32-544

// The security identifier of a packed code, allocated by the system; free it with
// FreeWellKnownSid. Throws ESecurityError "AdvApi32.dll not loaded" or "Can't initialize a SID".
void* CreateWellKnownSid(uint32_t code);
void FreeWellKnownSid(void* sid);

// True when the user belongs to the local Administrators group (always on Windows 95/98/Me).
// Never throws.
bool IsAdmin();

}  // namespace ky
