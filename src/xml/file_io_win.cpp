/*
 * Reads and replaces whole files with the ANSI Win32 calls, each handle being closed by a guard. A
 * read goes into a local buffer that reaches the caller only when complete. A write goes to a
 * temporary file, which is then moved over the target.
 */
#include "sys/win.h"
#include "xml/file_io.h"

namespace ky::xmlfile {

namespace {
struct Handle {
  HANDLE h;
  explicit Handle(HANDLE v) : h(v) {}
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};
}  // namespace

bool ReadWholeFile(const std::string& fileName, std::string& content) {
  Handle f(::CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (f.h == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD low = ::GetFileSize(f.h, &high);
  // 0xFFFFFFFF can also be the low half of a real size, so the last error has to tell a failure
  // from it.
  if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) return false;
  // The largest size accepted is 0x7FFFFFFF bytes, one byte short of 2 GiB.
  if (high != 0 || low > 0x7FFFFFFFu) return false;
  std::string data(low, '\0');
  DWORD done = 0;
  while (done < low) {
    DWORD n = 0;
    if (!::ReadFile(f.h, data.data() + done, low - done, &n, nullptr) || n == 0) return false;
    done += n;
  }
  content = std::move(data);
  return true;
}

bool RewriteFile(const std::string& fileName, const std::string& content) {
  // Written beside the file and moved over it, so a failed write leaves the old file whole.
  const std::string temp = fileName + ".~new";
  ::SetFileAttributesA(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileA(temp.c_str());
  {
    // CREATE_NEW fails if a file of that name is still there, for example because the deletion
    // above did not succeed.
    Handle f(::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (f.h == INVALID_HANDLE_VALUE) return false;
    size_t done = 0;
    while (done < content.size()) {
      DWORD n = 0;
      // WriteFile takes a 32-bit count, so the text goes out in pieces of at most 256 MiB: 600 MiB
      // is written as 256, 256 and 88.
      DWORD chunk = static_cast<DWORD>(content.size() - done > 0x10000000 ? 0x10000000 : content.size() - done);
      if (!::WriteFile(f.h, content.data() + done, chunk, &n, nullptr) || n == 0) {
        ::CloseHandle(f.h);
        // Keeps the destructor from closing the handle twice. The handle is closed by hand because
        // the file, opened without sharing, cannot be deleted while it is open.
        f.h = INVALID_HANDLE_VALUE;
        ::DeleteFileA(temp.c_str());
        return false;
      }
      done += n;
    }
  }
  // A read-only target would make the replacing move fail, so its attributes are reset first.
  if (::GetFileAttributesA(fileName.c_str()) != INVALID_FILE_ATTRIBUTES)
    ::SetFileAttributesA(fileName.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (::MoveFileExA(temp.c_str(), fileName.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  // The Windows 95 family has no MoveFileEx: delete, then rename.
  if (::GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) {
    ::DeleteFileA(fileName.c_str());
    if (::MoveFileA(temp.c_str(), fileName.c_str())) return true;
  }
  ::DeleteFileA(temp.c_str());
  return false;
}

}  // namespace ky::xmlfile
