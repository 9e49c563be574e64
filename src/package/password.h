// Password check data and the encryption of the two databases ("maindb", "packagedb").
#pragma once

#include <string>
#include <string_view>

#include "package/file_layer.h"
#include "package/haval.h"

namespace ky {

// 64 upper-case hexadecimal digits of HAVAL-256/5(text).
std::string HashHex(std::string_view text);
// The value of PswCheckHash for a password (what the packer stores).
std::string PasswordCheckHash(std::string_view password);
// True when pswCheckHash is empty or equals HashHex(prefix + text + suffix) exactly.
bool CheckPassword(std::string_view pswCheckHash, std::string_view text);
// True when the installation has a password.
bool PasswordRequired(std::string_view pswCheckHash);
// The package key: HAVAL-256/5 of the password.
THavalDigest PackageKey(std::string_view password);

// The key of a database file of `length` bytes.
THavalDigest DatabaseKey(size_t length);
// The text of an encrypted database given as its bytes; empty data give an empty text.
std::string DecryptDatabase(std::string data);
// The inverse, for the packer.
std::string EncryptDatabase(std::string text);
// Reads and decrypts a database file ("maindb", "packagedb"); an empty file gives an empty
// text. Raises EInOutError when the file cannot be read.
std::string DecryptMainDatabase(const std::string& path, TFileLayer& files = StdFileLayer());

}  // namespace ky
