/*
 * Encrypts and decrypts a byte stream in place, chaining each 8-byte block to the ciphertext
 * before it. Init comes first, since it sets the key and the chaining value that later calls carry
 * on. The free functions share one stream object, so a new CipherInit replaces the stream in
 * progress.
 */
#include "package/cipher.h"

#include <cstring>

#include "package/settings.h"

namespace ky {

void TCipherStream::Init(const THavalDigest& key) {
  gost_.SetKey(key.data());
  std::memcpy(vector_, settings::kInitialBlock, 8);
  gost_.EncryptBlock(vector_);
  std::memcpy(chain_, vector_, 8);
}

void TCipherStream::Decrypt(void* buffer, size_t size) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  for (; size >= 8; p += 8, size -= 8) {
    uint8_t c[8];
    // The ciphertext is saved before it is overwritten, because it chains into the next block.
    std::memcpy(c, p, 8);
    gost_.DecryptBlock(p);
    for (int i = 0; i < 8; ++i) p[i] ^= chain_[i];
    std::memcpy(chain_, c, 8);
  }
  if (size > 0) {
    uint8_t pad[8];
    std::memcpy(pad, chain_, 8);
    gost_.EncryptBlock(pad);
    for (size_t i = 0; i < size; ++i) p[i] ^= pad[i];
  }
}

void TCipherStream::Encrypt(void* buffer, size_t size) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  for (; size >= 8; p += 8, size -= 8) {
    for (int i = 0; i < 8; ++i) p[i] ^= chain_[i];
    gost_.EncryptBlock(p);
    std::memcpy(chain_, p, 8);
  }
  if (size > 0) {
    uint8_t pad[8];
    std::memcpy(pad, chain_, 8);
    // Encrypts the chaining value in both directions, so the same XOR undoes itself.
    gost_.EncryptBlock(pad);
    for (size_t i = 0; i < size; ++i) p[i] ^= pad[i];
  }
}

void TCipherStream::Burn() {
  gost_.Burn();
  std::memset(vector_, 0xFF, 8);
  std::memset(chain_, 0xFF, 8);
}

namespace {
TCipherStream& Current() {
  static TCipherStream stream;
  return stream;
}
}  // namespace

void CipherInit(const THavalDigest& key) { Current().Init(key); }
void CipherDecrypt(void* buffer, size_t size) { Current().Decrypt(buffer, size); }
void CipherBurn() { Current().Burn(); }

}  // namespace ky
