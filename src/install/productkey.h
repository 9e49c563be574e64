// The product's Add/Remove Programs key: the one place its text is written.
#pragma once

#include <string>

namespace ky {

// The path of the Add/Remove Programs keys below a root ("HKLM" or "HKCU").
inline constexpr char kUninstallKeyPath[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The product key of the Add/Remove Programs entry under a root ("HKLM", "HKCU"); empty for
// an empty AppID, which names no product.
std::string ProductUninstallKey(const std::string& root, const std::string& appID);

}  // namespace ky
