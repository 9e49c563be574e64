// Fuzz target over the region file reader: any bytes either are refused or give rectangles that
// lie inside the data and encode back to the same rectangles.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/rgndata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ky::TRegionData d;
  if (!ky::ParseRegionData(bytes, d)) return 0;
  if (d.HeaderSize + uint64_t(d.Count) * ky::kRegionRectSize > size) std::abort();
  ky::TRegionData again;
  if (!ky::ParseRegionData(ky::EncodeRegionData(d.Rects), again) || again.Rects != d.Rects) std::abort();
  return 0;
}
