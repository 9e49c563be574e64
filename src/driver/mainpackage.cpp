/*
 * Checks that the setup file holds an intact container and keeps a copy of its leading runtime
 * bytes for a resume. OpenMainPackage looks for the marker in the file's tail, reads the trailer
 * that the marker closes and compares the recorded size with the real one. Only then does
 * CopyRuntime write Resume.exe into the work folder, so the engine's setupFile and workFolder must
 * be set beforehand.
 */
#include "driver/mainpackage.h"

#include <cstring>
#include <string>
#include <vector>

#include "driver/engine.h"
#include "sys/fileutils.h"
#include "sys/handles.h"
#include "ui/msgbox.h"

namespace ky {
namespace {

constexpr size_t kTrailerSize = 34;
constexpr size_t kSearchWindow = 65536;

// The marker is kept in lower case so that the runtime's own bytes never contain it.
std::string Marker() {
  std::string m = "kypend";
  return UpperCase(m);
}

// Reads four bytes as little-endian: 78 56 34 12 gives 0x12345678. The last byte is widened first
// because shifting it as a signed int could reach the sign bit.
uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// ReadFile also succeeds when the file ends early, so the byte count is compared too and a short
// read counts as failure.
bool ReadAt(HANDLE f, uint64_t offset, void* buf, DWORD count) {
  LARGE_INTEGER pos;
  pos.QuadPart = static_cast<LONGLONG>(offset);
  DWORD got = 0;
  return SetFilePointerEx(f, pos, nullptr, FILE_BEGIN) && ReadFile(f, buf, count, &got, nullptr) && got == count;
}

void InvalidPackage(const std::string& file) {
  ErrorBoxWithCaption("Invalid package",
                      "Invalid package size!\r\rPackage \"" + file + "\" has been corrupted, installation impossible.");
}

bool CopyRuntime(const std::string& target, uint32_t length) {
  WinHandle src(CreateFileA(Engine().setupFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!src) return false;
  std::vector<char> data(length);
  DWORD got = 0;
  // A zero length skips both the read and the write but still leaves an empty target file.
  if (length && (!ReadFile(src.get(), data.data(), length, &got, nullptr) || got != length)) return false;
  WinHandle dst(CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!dst) return false;
  DWORD written = 0;
  return length == 0 || (WriteFile(dst.get(), data.data(), length, &written, nullptr) && written == length);
}

}  // namespace

bool OpenMainPackage() {
  const std::string file = Engine().setupFile;
  uint64_t size = 0;
  uint32_t runtimeSize = 0, containerSize = 0;
  bool found = false;
  size_t extra = 0;
  {
    WinHandle f(CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER li{};
    if (f && GetFileSizeEx(f.get(), &li)) {
      size = static_cast<uint64_t>(li.QuadPart);
      const size_t tail = static_cast<size_t>(size < kSearchWindow ? size : kSearchWindow);
      std::vector<unsigned char> buf(tail);
      if (tail >= 6 && ReadAt(f.get(), size - tail, buf.data(), static_cast<DWORD>(tail))) {
        const std::string marker = Marker();
        // Searches backwards so that the last marker in the file wins. The first position tested
        // is tail - 6 and the last is 0.
        for (size_t p = tail - 6 + 1; p-- > 0;) {
          if (std::memcmp(buf.data() + p, marker.data(), 6) == 0) {
            extra = tail - p - 6;
            found = true;
            break;
          }
        }
      }
      unsigned char trailer[kTrailerSize];
      // The marker is the trailer's last 6 bytes. In a 1000-byte file with the marker at 954,
      // extra is 40 and the trailer starts at 1000 - 34 - 40 = 926.
      if (found && size >= kTrailerSize + extra &&
          ReadAt(f.get(), size - kTrailerSize - extra, trailer, kTrailerSize)) {
        runtimeSize = U32(trailer);
        containerSize = U32(trailer + 4);
      } else {
        found = false;
      }
    }
  }
  // containerSize covers everything up to the end of the marker, 960 in that example, and 960 + 40
  // matches the file. Bytes lost before the marker break the sum.
  if (!found || size != static_cast<uint64_t>(containerSize) + extra) {
    InvalidPackage(file);
    return false;
  }
  // A trailer without a runtime size means that the whole file is copied.
  if (runtimeSize == 0) runtimeSize = static_cast<uint32_t>(containerSize + extra);
  if (!CopyRuntime(Engine().workFolder + "Resume.exe", runtimeSize)) {
    ErrorBoxWithCaption("Error", "Cannot prepare for resuming.");
    return false;
  }
  return true;
}

bool PrepareMainPackage() {
  // The cabinet extractor is not wired into the runtime yet.
  return false;
}

}  // namespace ky
