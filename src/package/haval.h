// HAVAL-256/5: the 256-bit, five-pass variant of the HAVAL hash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ky {

using THavalDigest = std::array<uint8_t, 32>;

// Incremental hashing: Update any number of times, then Final once.
class THaval256 {
public:
  THaval256();
  void Update(const void* data, size_t size);
  THavalDigest Final();

private:
  void Compress(const uint8_t* block);

  uint32_t state_[8];
  uint8_t block_[128];
  size_t used_ = 0;
  uint64_t bits_ = 0;
};

THavalDigest Haval256(const void* data, size_t size);
inline THavalDigest Haval256(std::string_view text) { return Haval256(text.data(), text.size()); }

}  // namespace ky
