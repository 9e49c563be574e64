/*
 * Turns region data into a checked structure and rectangles back into region data. Both ways go
 * byte by byte, so the little-endian layout does not depend on the machine. The helpers check no
 * bounds; ParseRegionData does so before using them.
 */
#include "ui/rgndata.h"

#include <algorithm>

namespace ky {
namespace {

uint32_t U32(const std::string& b, size_t at) {
  // Through uint8_t first: a signed char 0x80 would widen to 0xFFFFFF80 and spoil the higher
  // bytes.
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

TRegionRect Rect(const std::string& b, size_t at) {
  return {int32_t(U32(b, at)), int32_t(U32(b, at + 4)), int32_t(U32(b, at + 8)), int32_t(U32(b, at + 12))};
}

void Put(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(char(uint8_t(v >> (8 * i))));
}

void Put(std::string& b, const TRegionRect& r) {
  Put(b, uint32_t(r.Left));
  Put(b, uint32_t(r.Top));
  Put(b, uint32_t(r.Right));
  Put(b, uint32_t(r.Bottom));
}

}  // namespace

bool ParseRegionData(const std::string& bytes, TRegionData& out) {
  if (bytes.size() < kRegionHeaderSize) return false;
  TRegionData d;
  d.HeaderSize = U32(bytes, 0);
  d.Type = U32(bytes, 4);
  d.Count = U32(bytes, 8);
  d.RectBufferSize = U32(bytes, 12);
  d.Bounds = Rect(bytes, 16);
  if (d.HeaderSize != kRegionHeaderSize || d.Type != kRegionRectangles) return false;
  // 64-bit: a count near 2^32 must not wrap around when it is turned into bytes.
  if (uint64_t(d.Count) * kRegionRectSize > bytes.size() - d.HeaderSize) return false;
  // Reserved after the check: 72 bytes leave 40 for rectangles, so a count of 3 (48 bytes) has
  // been refused already.
  d.Rects.reserve(d.Count);
  for (uint32_t i = 0; i < d.Count; ++i) d.Rects.push_back(Rect(bytes, d.HeaderSize + size_t(i) * kRegionRectSize));
  // out is changed only on success.
  out = std::move(d);
  return true;
}

std::string EncodeRegionData(const std::vector<TRegionRect>& rects) {
  TRegionRect bounds;
  if (!rects.empty()) {
    // Starting from zeros would pull the origin into the bounds: left edges 10 and 15 must give
    // 10, not 0.
    bounds = rects.front();
    for (const TRegionRect& r : rects) {
      bounds.Left = std::min(bounds.Left, r.Left);
      bounds.Top = std::min(bounds.Top, r.Top);
      bounds.Right = std::max(bounds.Right, r.Right);
      bounds.Bottom = std::max(bounds.Bottom, r.Bottom);
    }
  }
  std::string b;
  Put(b, kRegionHeaderSize);
  Put(b, kRegionRectangles);
  Put(b, uint32_t(rects.size()));
  Put(b, uint32_t(rects.size() * kRegionRectSize));
  Put(b, bounds);
  for (const TRegionRect& r : rects) Put(b, r);
  return b;
}

}  // namespace ky
