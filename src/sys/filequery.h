// Files and folders on the Windows file API, looked at only: whether they exist, the walk of a
// folder, a name not yet taken and the running program's path (sys/fileutils.h changes them).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ky {

// The parts of a directory entry that the walk callbacks see.
struct DirEntry {
  std::string name;       // the entry's name without folder
  uint32_t attributes = 0;
  uint64_t size = 0;
};

// path, entry, user value, stop flag
using WalkCallback = std::function<void(const std::string& path, const DirEntry& entry, void* user, bool& stop)>;

bool FolderExists(const std::string& path);
bool FileExists(const std::string& path);
// A file or a folder (one look-up where the two above would take two).
bool PathExists(const std::string& path);

// Walks the folder: enter, files matching mask, subfolders when recursive, leave.
// Answers true when a callback asked to stop.
bool WalkFolder(const std::string& folder, const std::string& mask, const WalkCallback& enter, void* user,
                bool recursive, const WalkCallback& onFile, const WalkCallback& leave);

// A name that names neither a file nor a folder in folder (see UniqueCode).
std::string UniqueName(const std::string& folder, const std::string& prefix, const std::string& suffix,
                       bool shortName);
// The first name after `name` (a code UniqueName gave), counted on as NextUniqueCode counts,
// that names nothing in folder: what UniqueName would give later, without waiting for the clock.
std::string NextUniqueName(const std::string& folder, std::string name);

// The full path of the running program.
std::string ProgramPath();

}  // namespace ky
