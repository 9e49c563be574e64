/*
 * Encrypts and decrypts 8-byte blocks with a 32-round Feistel network. The S-box rows are merged
 * into four byte-indexed tables at compile time, so a round needs four lookups. Both directions
 * run through Crypt and differ only in the order of the key words, which SetKey must have loaded
 * before.
 */
#include "package/gost.h"

#include <cstring>

namespace ky {
namespace {

// Row i substitutes bits 4i..4i+3 of the round value.
constexpr uint8_t kSBox[8][16] = {
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
};

// The substitution of all four bytes at once, folded with the 11-bit rotation.
struct TTables {
  uint32_t t[4][256];
  constexpr TTables() : t{} {
    for (int b = 0; b < 4; ++b)
      for (int v = 0; v < 256; ++v) {
        // The low half of the byte goes through row 2b and the high half through row 2b + 1. For b
        // = 0 and v = 0x10 these give 4 and 11, so x is 0xB4 and the entry 0x5A000.
        uint32_t lo = kSBox[2 * b][v & 15], hi = kSBox[2 * b + 1][v >> 4];
        uint32_t x = (lo | hi << 4) << (8 * b);
        // Rotating each entry equals rotating the combined result, because the four bytes occupy
        // separate bits and are joined by XOR.
        t[b][v] = (x << 11) | (x >> 21);
      }
  }
};
constexpr TTables kTables;

inline uint32_t Round(uint32_t x) {
  return kTables.t[0][x & 255] ^ kTables.t[1][(x >> 8) & 255] ^ kTables.t[2][(x >> 16) & 255] ^
         kTables.t[3][x >> 24];
}

inline uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Encryption uses the key words 0..7 three times, then 7..0; decryption the reverse.
constexpr uint8_t kEncryptOrder[32] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7,
                                       0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
constexpr uint8_t kDecryptOrder[32] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0,
                                       7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0};

void Crypt(const uint32_t* key, const uint8_t* order, uint8_t block[8]) {
  uint32_t n1 = Le32(block), n2 = Le32(block + 4);
  for (int i = 0; i < 32; i += 2) {
    // The addition wraps modulo 2^32, as the cipher requires. Two rounds per turn change the
    // halves alternately, which saves swapping them.
    n2 ^= Round(n1 + key[order[i]]);
    n1 ^= Round(n2 + key[order[i + 1]]);
  }
  // The halves are stored crosswise, so that the same routine with the reversed key order undoes
  // the block.
  PutLe32(block, n2);
  PutLe32(block + 4, n1);
}

}  // namespace

void TGost::SetKey(const uint8_t key[32]) {
  for (int i = 0; i < 8; ++i) key_[i] = Le32(key + 4 * i);
}

void TGost::EncryptBlock(uint8_t block[8]) const { Crypt(key_, kEncryptOrder, block); }
void TGost::DecryptBlock(uint8_t block[8]) const { Crypt(key_, kDecryptOrder, block); }

void TGost::Burn() { std::memset(key_, 0xFF, sizeof key_); }

}  // namespace ky
