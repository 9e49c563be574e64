// The chunked file copy with progress and in-place transformation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ky {

// source, target, bytes of this chunk, source size, bytes copied so far; false cancels.
using CopyProgressCallback = std::function<bool(const std::string& source, const std::string& target,
                                                uint32_t chunk, uint64_t size, uint64_t done)>;
// The bytes read, changed in place before they are written.
using CopyTransformCallback = std::function<void(uint8_t* buffer, uint32_t count)>;

constexpr uint32_t kCopyBufferSize = 0x20000;

// Copies source to target in chunks of kCopyBufferSize (with append: after the target's
// bytes), then gives the target the source's last-write time and attributes. True when the
// whole source was copied; a failed or cancelled copy leaves a partly written target.
bool CopyFileWithProgress(const std::string& source, const std::string& target,
                          const CopyProgressCallback& progress, bool append,
                          const CopyTransformCallback& transform);

inline bool CopyFile(const std::string& source, const std::string& target,
                     const CopyProgressCallback& progress = nullptr) {
  return CopyFileWithProgress(source, target, progress, false, nullptr);
}

}  // namespace ky
