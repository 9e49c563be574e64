/*
 * Implements the file layer on Win32 handles. Opening or creating a path yields a TWinFile that
 * owns its handle until it is destroyed, or null on failure. Time and attributes are set by path
 * in a separate step, after the written file has been closed.
 */
#include "package/unpackdll/win_file_layer.h"

#include "sys/win.h"

namespace ky {
namespace {

class TWinFile : public TFile {
public:
  explicit TWinFile(HANDLE h) : h_(h) {}
  ~TWinFile() override { CloseHandle(h_); }
  int64_t Read(void* buffer, size_t size) override {
    DWORD n = 0;
    if (!ReadFile(h_, buffer, DWORD(size), &n, nullptr)) return -1;
    // At the end of the file ReadFile succeeds with n = 0, so 0 means the end and -1 an error.
    return n;
  }
  int64_t Write(const void* buffer, size_t size) override {
    DWORD n = 0;
    // A short write counts as a failure, so the result is either size or -1.
    if (!WriteFile(h_, buffer, DWORD(size), &n, nullptr) || n != size) return -1;
    return n;
  }
  bool Seek(int64_t offset, int origin) override {
    static const DWORD kOrigin[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    if (origin < 0 || origin > 2) return false;
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(h_, to, nullptr, kOrigin[origin]) != 0;
  }
  int64_t Tell() override {
    LARGE_INTEGER zero{}, pos{};
    // Moving by zero from the current position reports it without changing it.
    if (!SetFilePointerEx(h_, zero, &pos, FILE_CURRENT)) return -1;
    return pos.QuadPart;
  }
  int64_t Size() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h_, &size)) return -1;
    return size.QuadPart;
  }

private:
  HANDLE h_;
};

class TWinFileLayer : public TFileLayer {
public:
  std::unique_ptr<TFile> OpenRead(const std::string& path) override {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<TWinFile>(h);
  }
  std::unique_ptr<TFile> Create(const std::string& path) override {
    // An existing read-only or hidden target is replaced too.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // CREATE_ALWAYS is denied on an existing hidden or system file when those attributes are not
    // passed, hence the reset above. With no sharing, other opens fail until this handle closes.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<TWinFile>(h);
  }
  bool Exists(const std::string& path) override {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
  }
  bool SetTimeAndAttributes(const std::string& path, uint16_t dosDate, uint16_t dosTime,
                            uint32_t attributes) override {
    bool ok = false;
    // This open fails while a handle from Create is still alive, as that one shares nothing.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      FILETIME local, utc;
      if (DosDateTimeToFileTime(dosDate, dosTime, &local) && LocalFileTimeToFileTime(&local, &utc))
        ok = SetFileTime(h, &utc, &utc, &utc) != 0;
      CloseHandle(h);
    }
    // Attributes come last because a read-only file could not be opened for writing above. An
    // input of 0x80 masks to 0 and becomes FILE_ATTRIBUTE_NORMAL. They are applied even if the
    // time failed, but the result is then false.
    DWORD a = attributes & 0x27;
    return SetFileAttributesA(path.c_str(), a ? a : FILE_ATTRIBUTE_NORMAL) != 0 && ok;
  }
};

}  // namespace

TFileLayer& WinFileLayer() {
  static TWinFileLayer layer;
  return layer;
}

}  // namespace ky
