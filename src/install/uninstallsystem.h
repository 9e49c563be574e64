// What the uninstallation needs from the system beyond the install actions' system: the
// sections and keys of the log, file facts and patterns, registry keys with values, the
// environment, programs and the removal of the running program. The Windows build answers
// through the system layer (CreateWindowsUninstallSystem).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "install/uninstalldata.h"

namespace ky {

class TIniCache;

// The facts of a file taken before its removal.
struct TFileFacts {
  std::uint32_t Attributes = 0;
  std::int64_t Size = 0;
  double Time = 0;  // local modification time as a day count
  bool OnCdRom = false;
};

class TUninstallSystem : public TLogReader {
public:
  // The files (not folders) a path matches; it may carry wildcards in its last part.
  virtual std::vector<std::string> MatchingFiles(const std::string& pattern) = 0;
  // The facts of one file (no pattern); false when it does not exist.
  virtual bool FileFactsOf(const std::string& path, TFileFacts& facts) = 0;
  // Deletes a file whose facts were just taken (false: it could not be deleted).
  virtual bool DeleteFile(const std::string& path, const TFileFacts& facts) = 0;
  // Deletes the file (or empty folder) at the next restart, after those scheduled before it.
  virtual void DeleteAtRestart(const std::string& path) = 0;
  // Every file and folder below the folder, at any depth (full paths).
  virtual std::vector<std::string> FolderTree(const std::string& folder) = 0;
  virtual bool KeyHasValues(const std::string& key) = 0;
  // Tells the running programs that the environment changed (Windows NT family).
  virtual void BroadcastEnvironmentChange() = 0;
  // The shown state: 0 hidden, 1 normal, 2 maximised, 3 minimised without activation.
  // RunAndWait: the exit code, -1 when nothing started. ShellOpen: the shell's answer.
  virtual std::int32_t RunAndWait(const std::string& file, const std::string& args, const std::string& folder,
                                  std::int32_t show) = 0;
  virtual std::int32_t ShellOpen(const std::string& file, const std::string& args, const std::string& folder,
                                 std::int32_t show) = 0;
  // The running program deletes itself once it has ended, then its folder and the further
  // folders, in that order, each when empty.
  virtual void SelfDeleteAfterEnd(const std::vector<std::string>& furtherFolders) = 0;
  // The current folder, and setting it.
  virtual std::string CurrentFolder() = 0;
  virtual void SetCurrentFolder(const std::string& folder) = 0;
};

#ifdef _WIN32
// The real system through the system layer, INI files through `ini` (the owner's cache, which
// outlives it).
std::unique_ptr<TUninstallSystem> CreateWindowsUninstallSystem(TIniCache& ini);
#endif

}  // namespace ky
