// The external items of the file step (files copied from beside the setup), the removal items,
// and the worker thread that runs the file step.
#include "sys/win.h"  // first: the engine's names, not the A/W macros

#include <objbase.h>

#include <exception>
#include <vector>

#include "expr/substitute.h"
#include "install/changes.h"
#include "install/filematch.h"
#include "install/filestep.h"
#include "install/installactions.h"
#include "install/installrun.h"
#include "model/access.h"
#include "model/condition.h"
#include "model/database.h"
#include "package/cipher.h"
#include "package/haval.h"
#include "sys/fileinfo.h"
#include "sys/filequery.h"
#include "sys/regquery.h"
#include "sys/paths.h"
#include "sys/win.h"

namespace ky {

namespace {

struct TFound {
  std::string name;
  DWORD attributes = 0;
};

// The entries of folder matching mask ("." and ".." left out).
std::vector<TFound> List(const std::string& folder, const std::string& mask) {
  std::vector<TFound> out;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + mask).c_str(), &data);
  // A missing folder and a mask without matches both give an empty list, not an error.
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    const std::string name = data.cFileName;
    if (name != "." && name != "..") out.push_back({name, data.dwFileAttributes});
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return out;
}

bool IsCdRom(const std::string& path) {
  // Paths without a drive letter, network paths among them, count as not being on a CD.
  if (path.size() < 3 || path[1] != ':') return false;
  return GetDriveTypeA(path.substr(0, 3).c_str()) == DRIVE_CDROM;
}

constexpr DWORD kVolumeLabel = 0x8;

}  // namespace

// Copies one external file through the same PrepareFile and FinishFile steps as a cabinet entry.
// The item, source and folder are stored in members first, because PrepareFile and Destination
// read them from there.
void TFileStep::ExternalFile(TkyFile* item, const std::string& source, const std::string& srcFolder, bool cdrom) {
  item_ = item;
  relative_ = source;
  srcFolder_ = srcFolder;
  if (!FileExists(source)) {
    // The message of CopyFilesPass names destination_, so the missing source is put there. The
    // abort flag stops the surrounding loops; externalError_ lets CopyFilesPass tell this failure
    // from a real abort and clear the flag again.
    destination_ = source;
    externalError_ = true;
    run_.SetAbort(true);
    return;
  }
  const int64_t size = FileSize(source);
  DWORD attributes = GetFileAttributesA(source.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) attributes = 0;
  // Files on a CD carry the read-only attribute because of the medium; passing it on would leave
  // the installed copy read-only.
  if (cdrom) attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  const double date = FileDate(source);
  std::string target;
  const int answer = PrepareFile(source, static_cast<uint32_t>(size), attributes, date, target);
  // 0 means the file is skipped and -1 that the step stops. The answer 2 does not occur here,
  // since PrepareFile gives it to cabinet entries alone.
  if (answer != 1) return;

  // Both are needed: the item's encrypt flag and a password check value in the project. Without
  // them the bytes are copied unchanged.
  const bool decrypt = item->Flags.Has(TkyFlag::encrypt) && !GetVariable(run_.Db, "PswCheckHash", "").empty();
  TCipherStream cipher;
  if (decrypt) cipher.Init(Haval256(run_.Db->Password));
  const std::string shown = ExtractFileName(destination_);
  TInstallChanges changes(*run_.Actions);
  // The cipher is captured by reference and carries its state from one buffer to the next, so the
  // buffers have to pass through it in file order.
  const bool copied = changes.CopyIntoFile(
      source, target, [this, &shown](uint32_t chunk) { return ReportCopyProgress(shown, chunk); },
      decrypt ? TCopyTransform([&cipher](uint8_t* buffer, uint32_t count) { cipher.Decrypt(buffer, count); })
              : TCopyTransform());
  if (decrypt) cipher.Burn();
  if (copied && cdrom) changes.SetAttributes(target, attributes);
  if (copied) {
    FinishFile(source, static_cast<uint32_t>(size), attributes, date);
  } else if (!run_.Aborted()) {
    // A copy that stopped because the run was aborted is not marked as an error, so the abort
    // stays in force.
    externalError_ = true;
    run_.SetAbort(true);
  }
}

void TFileStep::ExternalFolder(TkyFile* item, const std::string& folder, const std::string& pattern,
                               const std::string& srcFolder, bool cdrom) {
  bool matched = false;
  for (const TFound& f : List(folder, pattern)) {
    if (run_.Aborted()) return;
    if (f.attributes & (FILE_ATTRIBUTE_DIRECTORY | kVolumeLabel)) continue;
    matched = true;
    ExternalFile(item, folder + f.name, srcFolder, cdrom);
  }
  if (!matched) {
    item_ = item;
    // A folder without matching files still gets its destination folder. The name "." makes
    // PrepareFile treat it as a folder entry, which creates the folder and returns 0 without a
    // file to write.
    relative_ = folder + ".";
    srcFolder_ = srcFolder;
    std::string target;
    if (PrepareFile(folder + ".", 0, 0, 0, target) == -1) {
      externalError_ = true;
      run_.SetAbort(true);
    }
  }
  // Subfolders are listed with "*" and then tested against the pattern: "*.*" enters "docs", while
  // "*.txt" does not.
  for (const TFound& f : List(folder, "*")) {
    if (run_.Aborted()) return;
    if ((f.attributes & FILE_ATTRIBUTE_DIRECTORY) && MatchesMask(f.name, pattern))
      ExternalFolder(item, folder + f.name + "\\", pattern, srcFolder, cdrom);
  }
}

void TFileStep::ExternalItems() {
  for (int i = 0; i < run_.Db->Components->Count() && !run_.Aborted(); ++i) {
    TkyComponent* c = run_.Db->Components->Item(i);
    // PrepareFile sets the component for cabinet entries only, so for external files it has to be
    // set here.
    component_ = c;
    // The package may be null; expansion then falls back to the database scope and no file infos
    // are available.
    package_ = run_.Db->Packages->FindByFileName(c->Package);
    infos_.clear();
    if (package_)
      for (int k = 0; k < package_->FileInfos->Count(); ++k)
        infos_.emplace(UpperCase(package_->FileInfos->Item(k)->Name), package_->FileInfos->Item(k));
    TkyContext* scope = AsContext(ContextOf(c));
    for (int k = 0; k < c->Files->Count() && !run_.Aborted(); ++k) {
      auto* f = c->Files->ItemAs<TkyFile>(k);
      if (!f->Flags.Has(TkyFlag::external) || f->Action == TkyInstallAction::remove || !CheckCondition(*f)) continue;
      item_ = f;
      const std::string src = ParseTextDefault(scope, 0, f->Src);
      // The drive is tested on the expanded path, since the raw Src may begin with a variable
      // instead of a drive letter.
      const bool cdrom = IsCdRom(src);
      const std::string name = ExtractFileName(src);
      if (!HasWildcard(name))
        ExternalFile(f, src, ExtractFilePath(src), cdrom);
      else
        ExternalFolder(f, ExtractFilePath(src), name, ExtractFilePath(src), cdrom);
    }
  }
}

namespace {

// Follows the walk of ExternalFolder, with the same masks and the same attribute tests, so that
// the bytes announced for a wildcard item agree with the files it copies.
uint64_t FolderBytes(const std::string& folder, const std::string& pattern) {
  uint64_t bytes = 0;
  for (const TFound& f : List(folder, pattern))
    if (!(f.attributes & (FILE_ATTRIBUTE_DIRECTORY | kVolumeLabel))) {
      const int64_t size = FileSize(folder + f.name);
      if (size > 0) bytes += static_cast<uint64_t>(size);
    }
  for (const TFound& f : List(folder, "*"))
    if ((f.attributes & FILE_ATTRIBUTE_DIRECTORY) && MatchesMask(f.name, pattern))
      bytes += FolderBytes(folder + f.name + "\\", pattern);
  return bytes;
}

}  // namespace

uint64_t ExternalSourceBytes(const std::string& src) {
  return FolderBytes(ExtractFilePath(src), ExtractFileName(src));
}

bool RemoveFilesPass(TInstallRun& run, TkyComponent* component) {
  TkyContext* scope = AsContext(ContextOf(component));
  for (int k = 0; k < component->Files->Count(); ++k) {
    auto* f = component->Files->ItemAs<TkyFile>(k);
    if (f->Action != TkyInstallAction::remove || !CheckCondition(*f)) continue;
    // Removal items name their files in Dst; Src is not used.
    const std::string pattern = ParseTextDefault(scope, 0, f->Dst);
    const std::string folder = ExtractFilePath(pattern);
    // The list is complete before the first deletion, so deleting does not disturb a running
    // search.
    for (const TFound& found : List(folder, ExtractFileName(pattern))) {
      if (found.attributes & (FILE_ATTRIBUTE_DIRECTORY | kVolumeLabel)) continue;
      const std::string path = folder + found.name;
      if (IsProtectedSystemFile(path)) continue;
      const int32_t size = static_cast<int32_t>(FileSize(path));
      const int32_t date = static_cast<int32_t>(DaysToDosDateTime(FileDate(path)));
      const int32_t attributes = static_cast<int32_t>(found.attributes);
      // A nonzero answer from the event keeps the file, and AfterFile is then not raised for it.
      if (run.Events.BeforeFile(path, size, date, attributes, 1) != 0) continue;
      TInstallChanges(*run.Actions).DeleteFile(path, f->Flags, component->ID());
      run.Events.AfterFile(path, size, date, attributes, 1);
    }
  }
  return true;
}

namespace {

struct TWorkerArgs {
  TInstallRun* run;
};

DWORD WINAPI FileStepWorker(LPVOID param) {
  TInstallRun& run = *static_cast<TWorkerArgs*>(param)->run;
  // COM is set up per thread, so the worker needs its own initialization.
  const HRESULT com = CoInitialize(nullptr);
  DWORD result = 0;
  // An exception that left the thread function would end the whole process.
  try {
    if (GetVariableBool(run.Db, "Setup64bit", false)) Enable64BitMode();
    TFileStep step(run);
    result = step.CopyFilesPass() ? 1 : 0;
  } catch (...) {
    result = 0;  // an error that escaped the pass fails the step
  }
  // Only a successful CoInitialize may be balanced; S_FALSE, for COM already set up on this
  // thread, counts as success too.
  if (SUCCEEDED(com)) CoUninitialize();
  return result;
}

}  // namespace

bool RunFileStep(TInstallRun& run) {
  // Removal finishes on the calling thread before the worker exists, so old files are gone before
  // new ones are copied.
  for (int i = 0; i < run.Db->Components->Count(); ++i)
    if (!RemoveFilesPass(run, run.Db->Components->Item(i))) return false;
  // The arguments live on this stack frame, which works because the function does not return
  // before the worker has ended.
  TWorkerArgs args{&run};
  const TWorkerGate::TRunning running(run.Gate);
  HANDLE thread = CreateThread(nullptr, 0, FileStepWorker, &args, 0, nullptr);
  if (!thread) return false;
  for (;;) {
    const DWORD wait = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) break;
    MSG msg;
    // The queue is emptied completely, because the wait does not wake again for messages that were
    // already there and left unread.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  // Only the worker's explicit 1 is success; the initial 0 stands if the exit code cannot be read.
  return code == 1;
}

}  // namespace ky
