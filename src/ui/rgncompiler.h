// Window outlines from region files (see ui/rgndata.h for the file format).
#pragma once

#include <cstdint>
#include <string>

namespace ky {

// A region (HRGN, owned by the caller) built from count bytes of the file at offset; nullptr
// when the file cannot be opened or the bytes are not a valid rectangle region.
void* LoadRegionFile(const std::string& path, uint32_t offset, uint32_t count);

// When the region file exists and forms a region: it becomes the window's region (redrawn).
// True when the region was set; the window stays rectangular otherwise.
bool ApplyRegionFile(void* hwnd, const std::string& path);

}  // namespace ky
