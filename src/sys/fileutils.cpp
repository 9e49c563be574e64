/*
 * Changes files and folders and walks folder trees, with ClearFolder built on the walk and on
 * DeleteFile. Walk visits a folder's files, then its subfolders, and leaves the folder last, which
 * lets ClearFolder remove folders from the bottom up. Names are found by testing generated codes
 * against the folder. What cannot be done while a program or file is in use is handed on:
 * ReplaceAtRestart leaves it to the next system start, SelfDelete to a hidden batch file.
 */
#include "sys/fileutils.h"

#include <vector>

#include "sys/errors.h"
#include "sys/fileinfo.h"
#include "sys/faults.h"
#include "sys/handles.h"
#include "sys/sysinfo.h"
#include "sys/uniquecode.h"
#include "sys/wininit.h"

namespace ky {

bool FolderExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  // The attribute query answers for files and folders alike, and the directory bit tells them
  // apart. A path that cannot be queried counts as missing.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void CreateFolder(const std::string& path) {
  std::string p = RemoveBackslash(path);
  // Ends the recursion at a drive such as "C:". For "C:\A\B" the calls go down to "C:", then
  // "C:\A" is created and "C:\A\B" after it.
  if (p.size() <= 2 || FolderExists(p)) return;
  size_t slash = p.find_last_of('\\');
  if (slash != std::string::npos) {
    std::string parent = p.substr(0, slash);
    if (parent != p) CreateFolder(parent);
  }
  // The result is not reported; a caller that depends on the folder has to test it with
  // FolderExists.
  CreateDirectoryA(p.c_str(), nullptr);
}

bool CreateSingleFolder(const std::string& path) {
  return CreateDirectoryA(RemoveBackslash(path).c_str(), nullptr) != 0;
}

bool RemoveEmptyFolder(const std::string& path) {
  return RemoveDirectoryA(RemoveBackslash(path).c_str()) != 0;
}

std::string CreateTempFileIn(const std::string& folder, const std::string& prefix) {
  char buf[MAX_PATH + 1] = {};
  // The number 0 lets the system choose a free name and create the file at once, so the caller
  // owns an empty file that it must delete.
  if (GetTempFileNameA(RemoveBackslash(folder).c_str(), prefix.c_str(), 0, buf) == 0) return std::string();
  return buf;
}

bool DeleteFile(const std::string& file) {
  if (FaultInjected(FaultPoint::FileDelete, file)) return false;
  if (DeleteFileA(file.c_str())) return true;
  // Only the read-only attribute stands in a delete's way; it comes back when the delete still fails.
  const DWORD attributes = GetFileAttributesA(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return false;
  if (!SetFileAttributesA(file.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
  if (DeleteFileA(file.c_str())) return true;
  // Putting the attributes back may change the last error; the caller is to see why the delete
  // failed.
  const DWORD error = GetLastError();
  SetFileAttributesA(file.c_str(), attributes);
  SetLastError(error);
  return false;
}

bool WriteFileStamp(const std::string& file, const TFileStamp& stamp) {
  // A read-only file takes new times only after its attributes were reset.
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  bool ok = false;
  {
    WinHandle h(CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr));
    if (h.valid()) {
      auto time = [](uint64_t ticks) {
        // The low 32 bits come first in FILETIME, so the cast keeps them and the shift supplies
        // the high half.
        return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
      };
      const FILETIME created = time(stamp.Created), accessed = time(stamp.Accessed), written = time(stamp.Written);
      ok = SetFileTime(h.get(), &created, &accessed, &written) != 0;
    }
  }
  // The attributes go back last, after the handle is closed: a read-only attribute set earlier
  // would block the opening for writing. The directory bit cannot be set this way and is masked
  // out.
  const DWORD attributes = stamp.Attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY);
  // The attributes are set even when the times failed, and ok is tested afterwards; the other
  // order would skip the call.
  return SetFileAttributesA(file.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL) != 0 && ok;
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
  // An existing newName makes the move fail; nothing is overwritten.
  return MoveFileA(oldName.c_str(), newName.c_str()) != 0;
}

static DirEntry ToEntry(const WIN32_FIND_DATAA& fd) {
  DirEntry e;
  e.name = fd.cFileName;
  e.attributes = fd.dwFileAttributes;
  e.size = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
  return e;
}

namespace {

// One folder of the walk, its own entry given. A mask that matches every name takes one search
// for the files and the subfolders; another mask a second search for the subfolders.
bool Walk(const std::string& dir, const DirEntry& selfEntry, const std::string& mask, const WalkCallback& enter,
          void* user, bool recursive, const WalkCallback& onFile, const WalkCallback& leave) {
  bool stop = false;
  if (enter) {
    enter(dir, selfEntry, user, stop);
    // A stop ends the walk at once, here and in onFile, and leave is then not called for the
    // folders still open.
    if (stop) return true;
  }
  // A mask such as "*.txt" would hide subfolders with other names, so only a mask for everything
  // can serve both purposes in one search.
  const bool oneSearch = recursive && (mask == "*" || mask == "*.*");
  // Collected first: the callbacks may remove entries while the search is open.
  std::vector<std::pair<std::string, DirEntry>> subfolders;
  auto collect = [&](const WIN32_FIND_DATAA& fd) {
    const std::string n = fd.cFileName;
    // "." and ".." are the folder itself and its parent; following them would make the recursion
    // endless.
    if (n != "." && n != "..") subfolders.emplace_back(dir + "\\" + n, ToEntry(fd));
  };
  WIN32_FIND_DATAA fd{};
  {
    // The block closes the search before the subfolders and leave get their turn, as an open
    // search can keep the folder from being removed.
    FindHandle h(FindFirstFileA((dir + "\\" + (oneSearch ? std::string("*") : mask)).c_str(), &fd));
    if (h.valid()) {
      do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          if (oneSearch) collect(fd);
          // In a do-while loop, continue goes to the condition, so the search still moves on to
          // the next entry.
          continue;
        }
        if (fd.dwFileAttributes & 0x8 /* volume label */) continue;
        if (onFile) {
          onFile(dir + "\\" + fd.cFileName, ToEntry(fd), user, stop);
          if (stop) return true;
        }
      } while (FindNextFileA(h.get(), &fd));
    }
  }
  if (recursive && !oneSearch) {
    FindHandle h(FindFirstFileA((dir + "\\*").c_str(), &fd));
    if (h.valid()) {
      do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) collect(fd);
      } while (FindNextFileA(h.get(), &fd));
    }
  }
  // Each subfolder is finished, its own leave included, before this folder's leave runs.
  for (const auto& [sub, entry] : subfolders)
    if (Walk(sub, entry, mask, enter, user, recursive, onFile, leave)) return true;
  if (leave) leave(dir, selfEntry, user, stop);
  return stop;
}

}  // namespace

bool WalkFolder(const std::string& folder, const std::string& mask, const WalkCallback& enter, void* user,
                bool recursive, const WalkCallback& onFile, const WalkCallback& leave) {
  const std::string dir = RemoveBackslash(folder);
  WIN32_FIND_DATAA self{};
  {
    // Searching for the folder's own name yields its entry, which enter and leave receive. A
    // missing folder answers false, the same as a walk that ran to its end.
    FindHandle h(FindFirstFileA(dir.c_str(), &self));
    if (!h.valid() || (self.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  }
  return Walk(dir, ToEntry(self), mask, enter, user, recursive, onFile, leave);
}

bool ClearFolder(const std::string& folder, const std::string& mask, bool recursive, bool removeFolder) {
  // Without this test a missing folder would count as cleared, since WalkFolder answers false for
  // it and the result is inverted.
  if (!FolderExists(RemoveBackslash(folder))) return false;
  const std::string start = NormalPath(folder);
  auto onFile = [](const std::string& path, const DirEntry&, void*, bool& stop) {
    // The first file that cannot be deleted ends the clearing with false, before its folder is
    // removed.
    if (!DeleteFile(path)) stop = true;
  };
  auto leave = [&](const std::string& path, const DirEntry&, void*, bool&) {
    // Only the starting folder is spared; emptied subfolders go in either case. Both sides are
    // normalised so that a trailing backslash makes no difference.
    if (!removeFolder && SameText(NormalPath(path), start)) return;
    // Only an empty folder can be removed. Files that the mask passed over, or subfolders without
    // recursive, therefore lead to the exception.
    if (!RemoveDirectoryA(path.c_str()))
      throw EInOutError("Cannot remove folder \"" + path + "\" (error " + std::to_string(GetLastError()) + ")");
  };
  return !WalkFolder(folder, mask, nullptr, nullptr, recursive, onFile, leave);
}

static LocalTime Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

std::string UniqueName(const std::string& folder, const std::string& prefix, const std::string& suffix,
                       bool shortName) {
  const std::string dir = NormalPath(folder);
  const std::string pre = shortName ? prefix.substr(0, 4) : prefix;
  for (;;) {
    std::string code = UniqueCode(Now());
    // A short name keeps the length of the code: prefix "setup" is cut to "setu", and the code
    // gives up its first 4 characters for it.
    if (shortName) code.erase(0, pre.size());
    std::string name = pre + code + suffix;
    // Nothing is created here, so the name is free only at the moment of the look-up.
    if (GetFileAttributesA((dir + name).c_str()) == INVALID_FILE_ATTRIBUTES) return name;
    Sleep(1);  // the clock has to move on to the next hundredth
  }
}

std::string NextUniqueName(const std::string& folder, std::string name) {
  const std::string dir = NormalPath(folder);
  // The given name is always passed over, even when it is free in the folder.
  do
    name = NextUniqueCode(name);
  while (PathExists(dir + name));
  return name;
}

std::string ProgramPath() {
  char buf[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
  return std::string(buf, n);
}

static std::string FullPath(const std::string& path) {
  // Empty has to stay empty, because ReplaceAtRestart takes an empty target as an order to delete
  // the source.
  if (path.empty()) return path;
  char buf[MAX_PATH * 2] = {};
  char* part = nullptr;
  DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, &part);
  return (n == 0 || n >= sizeof buf) ? path : std::string(buf, n);
}

void ReplaceAtRestart(const std::string& source, const std::string& target) {
  // The restart knows nothing of this process's current folder, so relative names are completed
  // now.
  const std::string src = FullPath(source);
  const std::string dst = FullPath(target);
  if (GetFileAttributesA(src.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  if (FaultInjected(FaultPoint::RestartReplace, src)) return;
  // The restart neither deletes nor overwrites a read-only file: the one that goes loses the attribute now.
  const std::string& going = dst.empty() ? src : dst;
  const DWORD attributes = GetFileAttributesA(going.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesA(going.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (IsWin9x()) {
    // The Windows 95 family has no delayed-move list: "wininit.ini" is rewritten instead.
    char windows[MAX_PATH + 1] = {};
    UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    ReplaceAtRestartWininit(src, dst, windows);
    return;
  }
  if (!dst.empty()) {
    // The system carries out its list in order: the old target goes first, and the source then
    // moves to the free name. The move has no replace flag and would fail on an existing target.
    MoveFileExA(dst.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    MoveFileExA(src.c_str(), dst.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT);
  } else {
    MoveFileExA(src.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
}

static std::string ToOem(const std::string& s) {
  std::vector<char> buf(s.size() + 1, '\0');
  // The command interpreter reads a batch file in the OEM code page; with ANSI bytes, names with
  // accented letters would not be found. The conversion keeps the length.
  CharToOemBuffA(s.c_str(), buf.data(), static_cast<DWORD>(s.size()));
  return std::string(buf.data(), s.size());
}

void SelfDelete(bool removeFolder, const std::vector<std::string>& furtherFolders) {
  // The program has to end soon after this call, since the batch repeats its delete until the file
  // is gone.
  const std::string exe = ProgramPath();
  const std::string folder = RemoveBackslash(ExtractFilePath(exe));
  // The batch file runs in the program's parent folder; when further folders are to go (the
  // parent may be one of them), it runs in the temporary folder instead.
  std::string parent = ExtractFilePath(folder);
  if (removeFolder && !furtherFolders.empty()) {
    char temp[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    if (n > 0 && n <= MAX_PATH && FolderExists(temp)) parent = NormalPath(std::string(temp, n));
  }
  const std::string bat = parent + UniqueName(parent, "", ".bat", true);
  // While the program still runs the batch waits a second between tries (ping is on every
  // Windows; the batch language has no pause of its own) instead of spinning.
  std::string text = ":try\r\n";
  text += "del \"" + exe + "\"\r\n";
  text += "if not exist \"" + exe + "\" goto gone\r\n";
  text += "ping -n 2 127.0.0.1 >nul\r\n";
  text += "goto try\r\n";
  text += ":gone\r\n";
  if (removeFolder) {
    // rd without switches removes only empty folders, so anything left inside keeps its folder.
    // The order of furtherFolders matters: inner ones must come before outer ones.
    text += "rd \"" + folder + "\"\r\n";
    for (const auto& f : furtherFolders) text += "rd \"" + RemoveBackslash(f) + "\"\r\n";
  }
  // The batch deletes itself last, as no line after this one could be read.
  text += "del \"" + bat + "\"\r\n";
  text = ToOem(text);
  {
    WinHandle f(CreateFileA(bat.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Without the batch file nothing is started, and program and folders stay.
    if (!f) return;
    DWORD written = 0;
    WriteFile(f.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  std::string cmd = "\"" + bat + "\"";
  // The batch gets parent as its current folder, because a folder that is a running process's
  // current one cannot be removed.
  if (CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | IDLE_PRIORITY_CLASS, nullptr,
                     parent.c_str(), &si, &pi)) {
    // Closing the handles does not end the batch, which runs on after this program.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

bool RestartSystem(bool force) {
  UINT flags = EWX_REBOOT | (force ? EWX_FORCE : 0);
  // The NT family restarts only for a process whose shutdown privilege is enabled; the Windows 95
  // family has no such privileges.
  if (!IsWin9x()) {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
      WinHandle owner(token);
      TOKEN_PRIVILEGES tp{};
      if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &tp.Privileges[0].Luid)) {
        tp.PrivilegeCount = 1;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
        // AdjustTokenPrivileges reports success even when the account lacks the privilege; only
        // the last error shows it.
        if (GetLastError() != ERROR_SUCCESS) return false;
      }
    }
  }
  // True means that the restart has begun, not that it is finished. With force, programs are
  // closed without being asked and may lose unsaved data.
  return ExitWindowsEx(flags, 0) != 0;
}

}  // namespace ky
