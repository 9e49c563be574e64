// A scratch folder in the temporary folder for the Windows tests of the system layer,
// removed with everything in it at the end of the test.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "sys/fileinfo.h"
#include "sys/fileutils.h"
#include "sys/win.h"

namespace ky::test {

class ScratchFolder {
public:
  ScratchFolder() {
    char buf[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, buf);
    std::string temp = NormalPath(buf);
    // Test programs run side by side: a name chosen from the time alone could be chosen by two
    // of them in the same moment, so the folder is taken only when this process created it.
    for (unsigned n = 0;; ++n) {
      path_ = temp + "kyt" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(n) + "\\";
      if (CreateDirectoryA(path_.c_str(), nullptr)) break;
      if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create " + path_);
    }
  }
  ~ScratchFolder() {
    SetAttributesNormal();
    try {
      ClearFolder(path_, "*", true, true);
    } catch (const std::exception&) {
      // A folder still in use stays behind in the temporary folder.
    }
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // The folder with a trailing backslash.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

  // Writes a file with the given bytes.
  std::string Write(const std::string& name, const std::string& content) const {
    std::string file = path_ + name;
    SaveFile(file, content);
    return file;
  }
  // The file's content, also while another handle writes it (empty when unreadable).
  std::string Read(const std::string& name) const {
    HANDLE h = CreateFileA((path_ + name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string content(GetFileSize(h, nullptr), '\0');
    DWORD n = 0;
    if (!content.empty() && !ReadFile(h, content.data(), static_cast<DWORD>(content.size()), &n, nullptr)) n = 0;
    CloseHandle(h);
    content.resize(n);
    return content;
  }

private:
  void SetAttributesNormal() {
    WalkFolder(path_, "*", nullptr, nullptr, true,
               [](const std::string& p, const DirEntry&, void*, bool&) {
                 SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
               },
               nullptr);
  }
  std::string path_;
};

}  // namespace ky::test
