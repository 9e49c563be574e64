/*
 * Copies a file by repeating read, transform, write and report over one buffer, then carries the
 * write time and attributes across. The source is checked and opened before the target, so a
 * missing source leaves an existing target untouched. A failed step or a cancel returns at once,
 * and the handle wrappers close both files.
 */
#include "sys/filecopy.h"

#include <vector>

#include "sys/faults.h"
#include "sys/fileinfo.h"
#include "sys/fileutils.h"
#include "sys/handles.h"

namespace ky {

bool CopyFileWithProgress(const std::string& source, const std::string& target,
                          const CopyProgressCallback& progress, bool append,
                          const CopyTransformCallback& transform) {
  if (!FileExists(source)) return false;
  const int64_t sizeOrMissing = FileSize(source);
  if (sizeOrMissing < 0) return false;
  const uint64_t size = static_cast<uint64_t>(sizeOrMissing);
  if (FaultInjected(FaultPoint::FileCopy, target)) return false;

  WinHandle in(CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!in) return false;
  WinHandle out(CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return false;
  if (append && SetFilePointer(out.get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR)
    return false;

  std::vector<uint8_t> buffer(kCopyBufferSize);
  uint64_t done = 0;
  // 300000 bytes go in chunks of 131072, 131072 and 37856; an empty source skips the loop and
  // succeeds. A source that ends early gives read == 0 and fails.
  while (done < size) {
    DWORD read = 0;
    if (!ReadFile(in.get(), buffer.data(), kCopyBufferSize, &read, nullptr) || read == 0) return false;
    if (transform) transform(buffer.data(), read);
    DWORD written = 0;
    if (!WriteFile(out.get(), buffer.data(), read, &written, nullptr) || written != read) return false;
    done += written;
    if (progress && !progress(source, target, written, size, done)) return false;
  }

  FILETIME created{}, accessed{}, modified{};
  // The time is set after the last write, which would otherwise move it again.
  if (GetFileTime(in.get(), &created, &accessed, &modified)) SetFileTime(out.get(), nullptr, nullptr, &modified);
  in.reset();
  out.reset();
  DWORD attributes = GetFileAttributesA(source.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(target.c_str(), attributes);
  return true;
}

}  // namespace ky
