/*
 * Writes one resource of a module to a file. The resource is located in the loaded module and, if
 * stored packed, restored in memory; only then is an existing target replaced. The bytes go out in
 * chunks with a progress call after each, and a failed write or a cancel removes the partial file.
 */
#include "driver/resource.h"

#include "driver/packed_resource.h"
#include "sys/fileutils.h"
#include "sys/handles.h"

#include <vector>

namespace ky {

bool ExtractResourceFile(void* module, const std::string& name, int type, const ExtractProgress& progress,
                         const std::string& target) {
  HMODULE mod = static_cast<HMODULE>(module);
  HRSRC res = FindResourceA(mod, name.c_str(), MAKEINTRESOURCEA(type));
  if (!res) return false;
  HGLOBAL loaded = LoadResource(mod, res);
  const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  DWORD size = SizeofResource(mod, res);
  if (!data) return false;
  // A carried helper is stored compressed: restored in memory before anything is written.
  std::vector<char> restored;
  // A negative size marks data that is not packed, which is written as it stands.
  const long packed = KyPackedResourceSize(data, size);
  if (packed >= 0) {
    restored.resize(static_cast<size_t>(packed));
    if (!KyUnpackResource(data, size, restored.data(), static_cast<unsigned long>(packed))) return false;
    data = restored.data();
    size = static_cast<DWORD>(packed);
  }

  if (GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFile(target)) return false;
  CreateFolder(ExtractFilePath(target));
  WinHandle file(CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;

  constexpr DWORD kChunk = 0x20000;
  bool complete = true;
  DWORD done = 0;
  auto write = [&](DWORD count) {
    DWORD written = 0;
    if (!WriteFile(file.get(), data + done, count, &written, nullptr) || written != count) return false;
    done += count;
    return true;
  };
  while (complete && size - done >= kChunk) {
    if (!write(kChunk)) {
      complete = false;
      break;
    }
    if (progress) {
      bool cancel = false;
      // With 300000 bytes the two full chunks report 44 and 87; the remaining 37856 bytes are
      // written after the loop, followed by 100.
      progress(static_cast<int>((static_cast<double>(done) * 100.0 / size) + 0.5), cancel);
      if (cancel) complete = false;
    }
  }
  if (complete) {
    if (done < size && !write(size - done)) complete = false;
    if (complete && progress) {
      bool cancel = false;
      // The target is complete here, so cancel is no longer looked at.
      progress(100, cancel);
    }
  }
  // The file was opened without sharing, so the handle must be closed before DeleteFile can
  // succeed.
  file.reset();
  if (!complete) {
    DeleteFile(target);
    return false;
  }
  return true;
}

}  // namespace ky
