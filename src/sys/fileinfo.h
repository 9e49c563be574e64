// File facts (size, time stamp, version), whole-file content, short names and free space.
#pragma once

#include <cstdint>
#include <string>

#include "sys/version.h"

namespace ky {

// Size in bytes of the first directory entry matching the path; -1 when none matches.
int64_t FileSize(const std::string& file);

// The local modification time as a day count (the DOS date-time resolution); 0 when the file
// does not exist.
double FileDate(const std::string& file);

// Attributes, size and local modification time (as FileDate) of one file in one look-up; false
// when it does not exist or is a folder.
bool FileFactsOf(const std::string& path, uint32_t& attributes, int64_t& size, double& time);

// A file's three times exactly (100 ns units since 1601, UTC) and its attributes.
struct TFileStamp {
  uint64_t Created = 0, Accessed = 0, Written = 0;
  uint32_t Attributes = 0;
  bool operator==(const TFileStamp&) const = default;
};
// The stamp of one file; false when it does not exist or is a folder.
bool ReadFileStamp(const std::string& path, TFileStamp& stamp);

// The file's version from its version resource ("a.b.c.d"); false when it has none. A
// leading double quote in the path starts a quoted text.
bool GetFileVersionText(const std::string& file, std::string& version);
// The same version packed; false when the file has none.
bool GetFileVersion(const std::string& file, PackedVersion& version);

// True when target exists and is newer than the file described by versionText (compared with
// the target's version resource) or, without versions, by the time stamp stamp.
bool IsNewerFile(const std::string& versionText, const std::string& target, double stamp);
// The same test for equality.
bool IsSameFile(const std::string& versionText, const std::string& target, double stamp);

// The whole content byte for byte; false (and empty) when the file cannot be read whole.
bool LoadFile(const std::string& file, std::string& content);
// Writes text as the file's whole content; true when every byte was written and the file cut.
bool SaveFile(const std::string& file, const std::string& text);

// The short (8.3) form from the system, or the path unchanged.
std::string ShortFileName(const std::string& path);

// Free kilobytes available to the caller on the folder's drive; 0 when the folder is missing.
uint32_t FreeSpaceKB(const std::string& folder);

// True when path is a protected system file (SfcIsFileProtected when the system has it, or a
// path a test declared protected).
bool IsProtectedSystemFile(const std::string& path);

}  // namespace ky
