/*
 * Looks up file facts by path without opening the file, and reads or sets the current folder.
 * FileFactsOf and ReadFileStamp refuse folders and leave their outputs untouched on failure; one
 * converts the write time to local days, the other keeps exact ticks. DeleteKnownFile uses
 * attributes the caller already has and falls back on DeleteFile.
 */
#include "sys/filefacts.h"

#include "sys/version.h"
#include "sys/fileutils.h"
#include "sys/paths.h"
#include "sys/win.h"

namespace ky {

bool FileAttributesOf(const std::string& path, uint32_t& attributes) {
  const DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  attributes = a;
  return true;
}

bool FileFactsOf(const std::string& path, uint32_t& attributes, int64_t& size, double& time) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  attributes = data.dwFileAttributes;
  size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  FILETIME local{};
  WORD dosDate = 0, dosTime = 0;
  // The DOS date goes in the high word and the time in the low one. A failed conversion gives time
  // 0, but the other facts still count.
  time = FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) && FileTimeToDosDateTime(&local, &dosDate, &dosTime)
             ? DosDateTimeToDays((static_cast<uint32_t>(dosDate) << 16) | dosTime)
             : 0;
  return true;
}

namespace {
uint64_t Ticks(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }
}  // namespace

bool ReadFileStamp(const std::string& path, TFileStamp& stamp) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  stamp.Created = Ticks(data.ftCreationTime);
  stamp.Accessed = Ticks(data.ftLastAccessTime);
  stamp.Written = Ticks(data.ftLastWriteTime);
  stamp.Attributes = data.dwFileAttributes;
  return true;
}

bool DeleteKnownFile(const std::string& path, uint32_t attributes) {
  constexpr uint32_t kProtected = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  // A refused direct delete also goes on to DeleteFile, which can clear the read-only attribute.
  if (!(attributes & kProtected) && DeleteFileA(path.c_str())) return true;
  return DeleteFile(path);
}

bool IsOnCdRom(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return false;
  // "d:\setup\a.exe" asks about "d:\"; a network path has no drive letter and was answered false
  // above.
  const std::string root = path.substr(0, 2) + "\\";
  return GetDriveTypeA(root.c_str()) == DRIVE_CDROM;
}

std::string CurrentFolder() {
  char buffer[MAX_PATH + 1] = {};
  const DWORD n = GetCurrentDirectoryA(MAX_PATH, buffer);
  // For a buffer that is too small the call returns the size needed, not a length.
  if (n == 0 || n > MAX_PATH) return std::string();
  return RemoveBackslash(std::string(buffer, n));
}

bool SetCurrentFolder(const std::string& folder) { return SetCurrentDirectoryA(folder.c_str()) != 0; }

}  // namespace ky
