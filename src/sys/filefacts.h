// Facts and settings the uninstallation reads before it removes things: a file's attributes,
// whether it lies on a CD-ROM, and the process's current folder.
#pragma once

#include <cstdint>
#include <string>

#include "sys/fileinfo.h"  // FileFactsOf

namespace ky {

// The file's attributes; false when it cannot be read.
bool FileAttributesOf(const std::string& path, uint32_t& attributes);
// Deletes a file whose attributes are known: a read-only, hidden or system one has them reset
// first (as DeleteFile does for every file), any other is deleted at once.
bool DeleteKnownFile(const std::string& path, uint32_t attributes);
// True when the path's drive is a CD-ROM drive.
bool IsOnCdRom(const std::string& path);
// The current folder of the process (no trailing backslash), and changing it.
std::string CurrentFolder();
bool SetCurrentFolder(const std::string& folder);

}  // namespace ky
