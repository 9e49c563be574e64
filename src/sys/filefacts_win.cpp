#include "sys/filefacts.h"

#include "sys/paths.h"
#include "sys/win.h"

namespace ky {

bool FileAttributesOf(const std::string& path, uint32_t& attributes) {
  const DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  attributes = a;
  return true;
}

bool IsOnCdRom(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return false;
  const std::string root = path.substr(0, 2) + "\\";
  return GetDriveTypeA(root.c_str()) == DRIVE_CDROM;
}

std::string CurrentFolder() {
  char buffer[MAX_PATH + 1] = {};
  const DWORD n = GetCurrentDirectoryA(MAX_PATH, buffer);
  if (n == 0 || n > MAX_PATH) return std::string();
  return RemoveBackslash(std::string(buffer, n));
}

bool SetCurrentFolder(const std::string& folder) { return SetCurrentDirectoryA(folder.c_str()) != 0; }

}  // namespace ky
