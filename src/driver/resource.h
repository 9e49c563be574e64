// Writing a resource of the program to a file.
#pragma once

#include <functional>
#include <string>

namespace ky {

constexpr int kResourceRawData = 10;  // RT_RCDATA

// Receives the percentage written (0..100) and may set cancel.
using ExtractProgress = std::function<void(int percent, bool& cancel)>;

// True when target now holds the whole resource; a partial target is deleted.
bool ExtractResourceFile(void* module, const std::string& name, int type, const ExtractProgress& progress,
                         const std::string& target);

}  // namespace ky
