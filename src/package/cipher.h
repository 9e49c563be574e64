// The stream cipher of packages: GOST 28147-89 in CBC mode, with a stream set-up from a fixed
// initial block and a short last block handled by an output-feedback step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "package/gost.h"
#include "package/haval.h"

namespace ky {

class TCipherStream {
public:
  // Starts a stream: the initial block encrypted with the key becomes the chaining value.
  void Init(const THavalDigest& key);
  // CBC decryption in place. A last partial block is XORed with the encryption of the
  // chaining value, which then stays as it is. Consecutive calls continue the chain.
  void Decrypt(void* buffer, size_t size);
  // The inverse of Decrypt, for the packer.
  void Encrypt(void* buffer, size_t size);
  // Overwrites key, vector and chaining value with 0xFF bytes.
  void Burn();

private:
  TGost gost_;
  uint8_t vector_[8] = {};
  uint8_t chain_[8] = {};
};

// The process-wide stream used by the extraction callbacks (one extraction at a time).
void CipherInit(const THavalDigest& key);
void CipherDecrypt(void* buffer, size_t size);
void CipherBurn();

}  // namespace ky
