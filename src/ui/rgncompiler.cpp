#include "ui/rgncompiler.h"

#include "sys/fileinfo.h"
#include "sys/fileutils.h"
#include "sys/handles.h"
#include "sys/win.h"
#include "ui/rgndata.h"

namespace ky {

void* LoadRegionFile(const std::string& path, uint32_t offset, uint32_t count) {
  WinHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return nullptr;
  if (SetFilePointer(file.get(), LONG(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR)
    return nullptr;
  std::string data(count, '\0');
  DWORD got = 0;
  if (count && !ReadFile(file.get(), data.data(), count, &got, nullptr)) return nullptr;
  data.resize(got);
  // The region functions trust the counts in the header: data that claims more rectangles than
  // it holds is refused before they see it.
  TRegionData parsed;
  if (!ParseRegionData(data, parsed)) return nullptr;
  return ExtCreateRegion(nullptr, DWORD(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
}

bool ApplyRegionFile(void* hwnd, const std::string& path) {
  if (!FileExists(path)) return false;
  const int64_t size = FileSize(path);
  if (size < 0 || size > 0x7FFFFFFF) return false;
  HRGN region = static_cast<HRGN>(LoadRegionFile(path, 0, uint32_t(size)));
  if (!region) return false;
  if (!SetWindowRgn(static_cast<HWND>(hwnd), region, TRUE)) {
    DeleteObject(region);
    return false;
  }
  return true;  // the window owns the region now
}

}  // namespace ky
