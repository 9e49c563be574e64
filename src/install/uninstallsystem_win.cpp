// The uninstallation's system on Windows, through the system layer; and the pass in its
// worker thread.
#include "install/uninstallsystem.h"

#include <exception>
#include <optional>

#include "install/envstore.h"
#include "install/installrun.h"
#include "install/uninstallpass.h"
#include "model/access.h"
#include "sys/environment.h"
#include "sys/filefacts.h"
#include "sys/fileinfo.h"
#include "sys/fileutils.h"
#include "sys/inicache.h"
#include "sys/paths.h"
#include "sys/process.h"
#include "sys/registry.h"
#include "sys/sysinfo.h"
#include "sys/worker.h"

namespace ky {

namespace {

// Kept as a local constant because only the read-only bit of the attributes matters here: it
// decides whether the drive is checked at all.
constexpr uint32_t FILE_ATTRIBUTE_READONLY_BIT = 0x1;

// Numbers other than 0, 2 and 3 open a normal window, so 1 and a value out of range such as 7 or
// -1 give the same result.
TShowWindow ShowOf(std::int32_t show) {
  switch (show) {
    case 0: return TShowWindow::Hidden;
    case 2: return TShowWindow::Maximized;
    case 3: return TShowWindow::MinNoActive;
    default: return TShowWindow::Normal;
  }
}

// Failed reads of the log are turned into empty answers here, so the pass cannot tell an
// unreadable log from one without entries.
class WindowsUninstall final : public TUninstallSystem {
public:
  explicit WindowsUninstall(TIniCache& ini) : ini_(ini) {}
  bool Exists(const std::string& file) override { return FileExists(file); }
  StringList Sections(const std::string& file) override {
    StringList list;
    try {
      ini_.ReadSections(file, list);
    } catch (const std::exception&) {
      // The read may have added some names before it raised; clearing makes the answer all or
      // nothing.
      list.clear();
    }
    return list;
  }
  StringList Keys(const std::string& file, const std::string& section) override {
    StringList list;
    if (file.empty()) return list;
    try {
      ini_.ReadKeys(file, section, list);
    } catch (const std::exception&) {
      list.clear();
    }
    return list;
  }
  std::string Read(const std::string& file, const std::string& section, const std::string& key) override {
    try {
      // A missing key and a failed read both answer an empty string.
      return ini_.ReadString(file, section, key, "");
    } catch (const std::exception&) {
      return std::string();
    }
  }
  std::string EnvVar(const std::string& name, bool system) override { return GetEnvVar(name, system, false); }

  // Only the last part is treated as a pattern. "C:\App\*.log" walks C:\App, "C:\App\a.log"
  // answers itself if it exists, and "C:\App\" has an empty last part and answers nothing.
  std::vector<std::string> MatchingFiles(const std::string& pattern) override {
    std::vector<std::string> files;
    const std::string folder = ExtractFilePath(pattern), mask = ExtractFileName(pattern);
    if (mask.empty()) return files;
    if (mask.find_first_of("*?") == std::string::npos) {
      if (FileExists(pattern)) files.push_back(pattern);
      return files;
    }
    if (!FolderExists(folder)) return files;
    WalkFolder(folder, mask, nullptr, nullptr, false,
               [&](const std::string& path, const DirEntry&, void*, bool&) { files.push_back(path); }, nullptr);
    return files;
  }
  // When this answers false, OnCdRom has not been set, so the facts must not be used.
  bool FileFactsOf(const std::string& path, TFileFacts& facts) override {
    if (!ky::FileFactsOf(path, facts.Attributes, facts.Size, facts.Time)) return false;
    // Only a read-only file's drive matters (a CD-ROM reports every file read-only).
    facts.OnCdRom = (facts.Attributes & FILE_ATTRIBUTE_READONLY_BIT) && IsOnCdRom(path);
    return true;
  }
  // Only the attributes are used, so they must come from an earlier FileFactsOf; default facts
  // would claim that no attribute is set.
  bool DeleteFile(const std::string& path, const TFileFacts& facts) override {
    return DeleteKnownFile(path, facts.Attributes);
  }
  // The ky:: prefix matters: without it the method would call itself without end. The same holds
  // for the other methods here that share name and parameters with a free function.
  void DeleteAtRestart(const std::string& path) override { ky::DeleteAtRestart(path); }
  std::vector<std::string> FolderTree(const std::string& folder) override {
    std::vector<std::string> entries;
    // The trailing backslash goes first so that the comparison below recognises the root in either
    // spelling: for "C:\App\" the walk's own "C:\App" is left out while "C:\App\bin" stays.
    const std::string root = RemoveBackslash(folder);
    const auto add = [&](const std::string& path, const DirEntry&, void*, bool&) {
      if (RemoveBackslash(path) != root) entries.push_back(path);
    };
    WalkFolder(root, "*", add, nullptr, true, add, nullptr);
    return entries;
  }
  bool KeyHasValues(const std::string& key) override { return KeyHasParams(key); }
  void BroadcastEnvironmentChange() override { ky::BroadcastEnvironmentChange(); }
  std::int32_t RunAndWait(const std::string& file, const std::string& args, const std::string& folder,
                          std::int32_t show) override {
    return ky::RunAndWait(nullptr, file, args, ShowOf(show), folder);
  }
  std::int32_t ShellOpen(const std::string& file, const std::string& args, const std::string& folder,
                         std::int32_t show) override {
    return ky::ShellOpen(nullptr, file, args, folder, ShowOf(show));
  }
  void SelfDeleteAfterEnd(const std::vector<std::string>& furtherFolders) override {
    SelfDelete(true, furtherFolders);
  }
  std::string CurrentFolder() override { return ky::CurrentFolder(); }
  void SetCurrentFolder(const std::string& folder) override { ky::SetCurrentFolder(folder); }

private:
  TIniCache& ini_;
};

// The pass on a worker thread: the 64-bit registry view when the setup is a 64-bit one.
bool InWorker(TUninstallPass& pass, const std::function<bool()>& work) {
  // Read on the calling thread before the worker starts. Without a database the test
  // short-circuits to false, since GetVariableBool raises when it has no context.
  const bool setup64 = pass.Database() && GetVariableBool(pass.Database(), "Setup64bit", false);
  // Declared outside the worker call so that it lives until the worker's result is in; without a
  // gate it stays empty.
  std::optional<TWorkerGate::TRunning> running;
  if (pass.Gate) running.emplace(*pass.Gate);
  // The outcome travels as an exit code: 0 for success, while 1 or another code answers false.
  // Capturing by reference relies on this call returning only after the worker has ended.
  return RunWorker([&]() -> int32_t {
           if (setup64) Enable64BitMode();
           return work() ? 0 : 1;
         }) == 0;
}

}  // namespace

std::unique_ptr<TUninstallSystem> CreateWindowsUninstallSystem(TIniCache& ini) {
  return std::make_unique<WindowsUninstall>(ini);
}

bool UninstallFeature(TUninstallPass& pass, const std::string& featureID) {
  TUninstallFeature* feature = pass.Data().Features->Find(featureID);
  // An unknown feature, or one already removed, counts as done without starting a worker; the
  // answer is false only if the run was aborted.
  if (!feature || feature->Uninstalled) return !pass.Aborted();
  return InWorker(pass, [&] { return pass.RemoveFeature(*feature); });
}

bool UninstallAll(TUninstallPass& pass) {
  return InWorker(pass, [&] { return pass.RemoveAll(); });
}

}  // namespace ky
