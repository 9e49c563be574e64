// GOST 28147-89 block cipher (64-bit block, 256-bit key, 32 rounds, simple substitution)
// with the S-boxes of the GOST R 34.11-94 test parameter set (id-GostR3411-94-TestParamSet).
#pragma once

#include <cstdint>

namespace ky {

class TGost {
public:
  // Eight 32-bit key words, each read little-endian from the 32 key bytes.
  void SetKey(const uint8_t key[32]);
  // One 8-byte block in place: two 32-bit little-endian words.
  void EncryptBlock(uint8_t block[8]) const;
  void DecryptBlock(uint8_t block[8]) const;
  // Overwrites the key words with 0xFF bytes.
  void Burn();

private:
  uint32_t key_[8] = {};
};

}  // namespace ky
