/*
 * Gathers facts about files and moves whole contents in and out of memory. The version functions
 * share ReadFixedVersion, and CompareTarget builds on them and on FileDate to put an existing
 * target before, at or after a described file. LoadFile and SaveFile work in pieces of at most 1
 * MB and count a transfer that makes no progress as a failure. Free space and file protection
 * depend on the Windows version, so their system functions are looked up at run time.
 */
#include "sys/fileinfo.h"

#include <algorithm>
#include <vector>

#include "sys/faults.h"
#include "sys/fileutils.h"
#include "sys/handles.h"
#include "sys/syslibrary_win.h"
#include "sys/sysinfo.h"

namespace ky {

int64_t FileSize(const std::string& file) {
  char full[MAX_PATH * 2] = {};
  char* part = nullptr;
  DWORD n = file.empty() ? 0 : GetFullPathNameA(file.c_str(), sizeof full, full, &part);
  // When the full path cannot be formed or does not fit, the search uses the name as given.
  std::string path = (n == 0 || n >= sizeof full) ? file : std::string(full, n);
  WIN32_FIND_DATAA fd{};
  // The size comes from the directory entry, so a file that another program holds locked still has
  // one.
  FindHandle h(FindFirstFileA(path.c_str(), &fd));
  if (!h.valid()) return -1;
  return static_cast<int64_t>((static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow);
}

double FileDate(const std::string& file) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return 0;
  FILETIME local{};
  WORD date = 0, time = 0;
  // DOS times start in 1980 and move in steps of two seconds; a time outside their range ends as
  // 0, like a missing file.
  if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToDosDateTime(&local, &date, &time))
    return 0;
  return DosDateTimeToDays((static_cast<uint32_t>(date) << 16) | time);
}

static bool ReadFixedVersion(const std::string& file, VS_FIXEDFILEINFO& info) {
  // The version library is no known system library: it comes from the system folder.
  using SizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
  using InfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
  using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
  const auto infoSize = SystemFunction<SizeFn>("version.dll", "GetFileVersionInfoSizeA");
  const auto infoData = SystemFunction<InfoFn>("version.dll", "GetFileVersionInfoA");
  const auto query = SystemFunction<QueryFn>("version.dll", "VerQueryValueA");
  if (!infoSize || !infoData || !query) return false;
  const std::string path = Unquote(file);
  DWORD dummy = 0;
  DWORD size = infoSize(path.c_str(), &dummy);
  if (size == 0) return false;
  std::vector<char> buf(size);
  if (!infoData(path.c_str(), 0, size, buf.data())) return false;
  void* p = nullptr;
  UINT len = 0;
  // "\" asks for the fixed block at the root of the resource. p points into buf, so the block is
  // copied out before buf is destroyed.
  if (!query(buf.data(), "\\", &p, &len) || !p || len < sizeof(VS_FIXEDFILEINFO)) return false;
  info = *static_cast<VS_FIXEDFILEINFO*>(p);
  return true;
}

bool GetFileVersionText(const std::string& file, std::string& version) {
  VS_FIXEDFILEINFO info{};
  if (!ReadFixedVersion(file, info)) return false;
  version = VersionText(info.dwFileVersionMS, info.dwFileVersionLS);
  return true;
}

bool GetFileVersion(const std::string& file, PackedVersion& version) {
  VS_FIXEDFILEINFO info{};
  if (!ReadFixedVersion(file, info)) return false;
  version.High = static_cast<int32_t>(info.dwFileVersionMS);
  version.Low = static_cast<int32_t>(info.dwFileVersionLS);
  return true;
}

// -1, 0 or 1: the target against the described file; false when the target does not exist.
static bool CompareTarget(const std::string& versionText, const std::string& target, double stamp, int& order) {
  if (!FileExists(target)) return false;
  PackedVersion have;
  // Versions decide only when both sides have one; an empty versionText or a target without a
  // version resource falls through to the times.
  if (!versionText.empty() && GetFileVersion(target, have)) {
    order = ComparePacked(have, ParseVersionText(versionText));
    return true;
  }
  double date = FileDate(target);
  // With date 40000.5 and stamp 40000.25 the order is 1. The comparison is exact, so a stamp finer
  // than the DOS resolution does not come out equal.
  order = date > stamp ? 1 : (date < stamp ? -1 : 0);
  return true;
}

bool IsNewerFile(const std::string& versionText, const std::string& target, double stamp) {
  int order = 0;
  // A missing target is neither newer nor the same, so false from both tests does not prove that
  // the target is older.
  return CompareTarget(versionText, target, stamp, order) && order > 0;
}

bool IsSameFile(const std::string& versionText, const std::string& target, double stamp) {
  int order = 0;
  return CompareTarget(versionText, target, stamp, order) && order == 0;
}

bool LoadFile(const std::string& file, std::string& content) {
  // Cleared before the first check, so that every failure leaves the caller an empty string.
  content.clear();
  if (FaultInjected(FaultPoint::FileLoad, file)) return false;
  WinHandle h(CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return false;
  LARGE_INTEGER size{};
  // Contents above 2147483647 bytes are refused before any memory is taken for them.
  if (!GetFileSizeEx(h.get(), &size) || size.QuadPart > 0x7FFFFFFF) return false;
  std::string data(static_cast<size_t>(size.QuadPart), '\0');
  size_t done = 0;
  while (done < data.size()) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 20));
    // A file that became shorter after its size was read gives n == 0 and fails; content receives
    // the data only once it is complete.
    if (!ReadFile(h.get(), data.data() + done, want, &n, nullptr) || n == 0) return false;
    done += n;
  }
  content = std::move(data);
  return true;
}

bool SaveFile(const std::string& file, const std::string& text) {
  if (FaultInjected(FaultPoint::FileSave, file)) return false;
  // OPEN_ALWAYS keeps the old bytes, which are overwritten from the start. Writing 4 bytes over a
  // file of 10 leaves 6 old ones until SetEndOfFile cuts them off.
  WinHandle h(CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
  if (!h) return false;
  size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
    if (!WriteFile(h.get(), text.data() + done, want, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return SetEndOfFile(h.get()) != 0;
}

std::string ShortFileName(const std::string& path) {
  char buf[MAX_PATH] = {};
  DWORD n = GetShortPathNameA(path.c_str(), buf, MAX_PATH);
  // A result of MAX_PATH or more is the buffer size needed, so buf holds no name then.
  if (n == 0 || n >= MAX_PATH) return path;
  return std::string(buf, n);
}

uint32_t FreeSpaceKB(const std::string& folder) {
  if (!FolderExists(RemoveBackslash(folder))) return 0;
  std::string where = NormalPath(folder);
  // The Windows 95 family is asked about the drive's root: "C:\Programs\" becomes "C:\".
  if (IsWin9x() && where.size() >= 3 && where[1] == ':') where = where.substr(0, 3);
  const SystemInfo& si = GetSystemInfo();
  if (static_cast<int>(si.kind) > static_cast<int>(OsKind::Win95) || si.build > 1110) {
    using ExFn = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    // Looked up by name because the first Windows 95 lacks this function; linking to it directly
    // would keep the program from starting there.
    auto fn = reinterpret_cast<ExFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetDiskFreeSpaceExA")));
    if (fn) {
      ULARGE_INTEGER avail{}, total{}, free{};
      if (!fn(where.c_str(), &avail, &total, &free)) return 0;
      // avail is what the caller may use, which a disk quota can make smaller than the free space
      // of the drive.
      return static_cast<uint32_t>(avail.QuadPart / 1024);
    }
  }
  DWORD spc = 0, bps = 0, freeClusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceA(where.c_str(), &spc, &bps, &freeClusters, &clusters)) return 0;
  int32_t bytes = static_cast<int32_t>(bps * spc * freeClusters);
  return static_cast<uint32_t>(bytes / 1024);
}

bool IsProtectedSystemFile(const std::string& path) {
  if (FaultHooks* h = detail::ActiveFaultHooks(); h && h->IsProtected(path)) return true;
  using SfcFn = BOOL(WINAPI*)(HANDLE, LPCWSTR);
  // Determined on the first call and kept; where the function is absent, only paths named by the
  // test hooks count as protected.
  static const SfcFn fn = [] {
    const SystemInfo& si = GetSystemInfo();
    if (si.major <= 4 && si.kind != OsKind::WinMe) return SfcFn(nullptr);
    return SystemFunction<SfcFn>("sfc.dll", "SfcIsFileProtected");  // kept for the whole process
  }();
  if (!fn) return false;
  // The length -1 includes the terminating null in n, so the converted text ends with one. The
  // protection check takes wide text only.
  int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), n);
  return fn(nullptr, wide.c_str()) != FALSE;
}

}  // namespace ky
