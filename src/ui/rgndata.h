// Region files: the region data of the Windows region functions as GetRegionData writes it and
// ExtCreateRegion reads it. A 32-byte header of eight 32-bit little-endian fields (header size,
// type 1 = rectangles, rectangle count, size of the rectangle buffer, bounding rectangle), then
// the rectangles, each left, top, right, bottom in window coordinates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ky {

constexpr uint32_t kRegionHeaderSize = 32;
constexpr uint32_t kRegionRectangles = 1;
constexpr uint32_t kRegionRectSize = 16;

struct TRegionRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRegionRect&) const = default;
};

struct TRegionData {
  uint32_t HeaderSize = 0, Type = 0, Count = 0, RectBufferSize = 0;
  TRegionRect Bounds;
  std::vector<TRegionRect> Rects;
};

// Reads region data. False when it is not a rectangle region whose rectangles all lie inside
// the data: a short header, a header size other than 32, another type, or a count larger than
// the bytes after the header hold. The buffer size and the bounds are not checked
// (the region functions ignore them when they build a region).
bool ParseRegionData(const std::string& bytes, TRegionData& out);

// The region data of the rectangles, with the buffer size and the bounds filled in.
std::string EncodeRegionData(const std::vector<TRegionRect>& rects);

}  // namespace ky
