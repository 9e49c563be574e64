// Files and folders on the Windows file API: creation, deletion, replacement at restart,
// self-deletion and the system restart; the tests, the walk and unique names are in
// sys/filequery.h (included here), for code that only looks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sys/filequery.h"
#include "sys/paths.h"

namespace ky {

// Creates the folder and every missing parent; failures are not reported.
void CreateFolder(const std::string& path);

// Creates exactly this folder (its parent must exist); true when it was created.
bool CreateSingleFolder(const std::string& path);

// Removes the folder when it is empty; true when it was removed.
bool RemoveEmptyFolder(const std::string& path);

// A new empty file in folder named by the system from prefix (GetTempFileNameA); empty when
// none could be created.
std::string CreateTempFileIn(const std::string& folder, const std::string& prefix);

// Resets the file's attributes to normal, then deletes it.
bool DeleteFile(const std::string& file);

// Gives a file the times and attributes of a stamp (sys/fileinfo.h) back; false when either
// could not be set.
struct TFileStamp;
bool WriteFileStamp(const std::string& file, const TFileStamp& stamp);

// Moves or renames a file (also to another volume); an existing target is not replaced.
bool RenameFile(const std::string& oldName, const std::string& newName);

// Deletes the files matching mask (and, recursively, in subfolders), removing emptied folders;
// the starting folder only when removeFolder. False when the folder is missing or a file could
// not be deleted; throws EInOutError when an emptied folder cannot be removed.
bool ClearFolder(const std::string& folder, const std::string& mask, bool recursive, bool removeFolder);

// Arranges that at the next system start target is replaced by source (target empty: source
// is deleted).
void ReplaceAtRestart(const std::string& source, const std::string& target);
inline void DeleteAtRestart(const std::string& file) { ReplaceAtRestart(file, std::string()); }

// Writes and starts the batch file that deletes the running program once it has ended.
// With removeFolder its folder goes too when empty, and then each of the further folders, in
// the order given, when empty.
void SelfDelete(bool removeFolder, const std::vector<std::string>& furtherFolders = {});

// Asks Windows to restart; true when the request was accepted.
bool RestartSystem(bool force);

}  // namespace ky
