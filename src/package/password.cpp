/*
 * Derives HAVAL digests from passwords and database lengths, as hexadecimal text for the check or
 * as raw keys. The database functions take the key from the buffer's size and run one cipher
 * stream over it in place, so encrypted and plain text have equal length.
 */
#include "package/password.h"

#include "package/cipher.h"
#include "package/settings.h"
#include "sys/errors.h"

namespace ky {

std::string HashHex(std::string_view text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(64);
  for (uint8_t b : Haval256(text)) {
    // High half first: the byte 0x3A becomes "3A".
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string PasswordCheckHash(std::string_view password) {
  std::string text = settings::kPasswordPrefix;
  text += password;
  text += settings::kPasswordSuffix;
  return HashHex(text);
}

// The comparison is case-sensitive, so a stored hash with lower-case letters matches no password.
bool CheckPassword(std::string_view pswCheckHash, std::string_view text) {
  return pswCheckHash.empty() || PasswordCheckHash(text) == pswCheckHash;
}

bool PasswordRequired(std::string_view pswCheckHash) { return !pswCheckHash.empty(); }

THavalDigest PackageKey(std::string_view password) { return Haval256(password); }

// The length is appended as decimal digits, "1000" for 1000 bytes, so a file that grows or shrinks
// needs another key.
THavalDigest DatabaseKey(size_t length) {
  std::string text = settings::kDatabaseKeyText;
  text += std::to_string(length);
  return Haval256(text);
}

std::string DecryptDatabase(std::string data) {
  if (data.empty()) return data;
  TCipherStream stream;
  stream.Init(DatabaseKey(data.size()));
  stream.Decrypt(data.data(), data.size());
  stream.Burn();
  return data;
}

std::string EncryptDatabase(std::string text) {
  if (text.empty()) return text;
  TCipherStream stream;
  stream.Init(DatabaseKey(text.size()));
  stream.Encrypt(text.data(), text.size());
  stream.Burn();
  return text;
}

std::string DecryptMainDatabase(const std::string& path, TFileLayer& files) {
  std::string data;
  if (!LoadWholeFile(files, path, data)) throw EInOutError("Cannot read file \"" + path + "\".");
  return DecryptDatabase(std::move(data));
}

}  // namespace ky
