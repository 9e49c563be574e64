// The file step on Windows: the cabinet entries and external files of the components, each
// decided by PrepareFile and recorded before it is written.
#include "install/filestep.h"

#include <exception>

#include "expr/substitute.h"
#include "install/changes.h"
#include "install/filematch.h"
#include "install/installactions.h"
#include "install/installlog.h"
#include "install/installrun.h"
#include "model/access.h"
#include "model/condition.h"
#include "model/database.h"
#include "package/container.h"
#include "package/unpacker.h"
#include "sys/fileinfo.h"
#include "sys/filequery.h"
#include "sys/paths.h"
#include "sys/regquery.h"
#include "sys/win.h"

namespace ky {

namespace {

constexpr const char kSharedDLLs[] = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs\\";

// Variables are looked up from the package when there is one, else from the database.
TkyContext* ScopeOf(TkyPackage* package, TkyMainDatabase* db) {
  return package ? static_cast<TkyContext*>(package) : static_cast<TkyContext*>(db);
}

}  // namespace

TFileStep::TFileStep(TInstallRun& run) : run_(run), skipping_(run.String(23)), copying_(run.String(24)) {}

// An empty message shows nothing, but the abort event is raised all the same.
void TFileStep::Fatal(const std::string& message) {
  if (!message.empty()) run_.Events.ErrorWithCaption(message);
  run_.Events.AbortInstall();
}

std::string TFileStep::Destination() const {
  TkyContext* scope = ScopeOf(package_, run_.Db);
  if (!HasWildcard(item_->Src) && !HasWildcard(item_->Dst)) return ParseTextDefault(scope, 0, item_->Dst);
  // The product's folder is expanded; the entry's own path below it is outside input (a
  // cabinet entry, a file found beside the setup) and is taken as it is, so that a "%" in a
  // name can never lead it out of the folder.
  const std::string raw = EntryDestination(*item_, relative_, srcFolder_);
  const std::string folder = ExtractFilePath(item_->Dst);
  // The raw destination begins with the unexpanded folder of Dst, so cutting that length leaves
  // the entry's own path. With folder "%Dir%\" and raw "%Dir%\sub\a.txt", "sub\a.txt" is appended
  // to the expanded folder.
  return ParseTextDefault(scope, 0, folder) + raw.substr(folder.size());
}

const TkyFileInfo* TFileStep::FindFileInfo(const std::string& name) {
  auto it = infos_.find(UpperCase(name));
  return it == infos_.end() ? nullptr : it->second;
}

// Decides what happens to one entry and records it before anything is written. The result is -1 to
// stop, 0 when there is no file to write, 1 to write to target, and 2 to compare the entry with
// the file already at target. For a cabinet entry it also finds the item; an external caller has
// set item_ beforehand.
int TFileStep::PrepareFile(const std::string& entry, uint32_t size, uint32_t attributes, double date,
                           std::string& target) {
  run_.Gate.Pass(run_.AbortFlag);
  if (run_.Aborted()) return -1;
  // These members describe one entry and are read later by FinishFile, ReplaceExisting and the
  // progress callback, so values of the previous entry must not survive.
  reported_ = 0;
  existed_ = false;
  inPlace_ = nullptr;
  info_ = nullptr;
  bool counted = external_;  // bytes of the progress total: data entries and external files
  if (!external_) {
    item_ = nullptr;
    std::string cmpID, rest;
    if (SplitDataEntry(entry, cmpID, rest)) {
      counted = true;
      // The path is checked before an item is looked for, so even an entry that no item would take
      // stops the step.
      if (!IsSafeRelativePath(rest)) {
        Fatal("The package entry \"" + entry + "\" names a path outside its destination folder.");
        return -1;
      }
      if (TkyComponent* c = run_.Db->Components->FindComponent(cmpID)) {
        if (c != component_) {
          component_ = c;
          // The position is an index into one component's items and means nothing in the next
          // component.
          searchStart_ = 0;
        }
        const int index = MatchEntryItem(*c, rest, searchStart_, false);
        if (index >= 0) {
          // The search resumes at the same item, not after it, because a wildcard item takes
          // several entries in a row. Entries of a component are therefore expected in the order
          // of its items.
          searchStart_ = index;
          item_ = c->Files->ItemAs<TkyFile>(index);
          relative_ = rest;
          srcFolder_ = ExtractFilePath(item_->Src);
        }
      }
      // The file infos are keyed by the entry name without its leading "data\".
      info_ = FindFileInfo(entry.substr(5));
    }
  } else if (item_ && item_->Flags.Has(TkyFlag::reg_font)) {
    // An external font takes its info, and with it the font name, from the package's list when it
    // lies under the folder named after the package. The part after that prefix is the key.
    const std::string prefix =
        ParseTextDefault(ScopeOf(package_, run_.Db), 0, "%SourcePath%\\" + (package_ ? package_->FileName : "") + "\\");
    if (entry.size() > prefix.size() && SameText(entry.substr(0, prefix.size()), prefix))
      info_ = FindFileInfo(entry.substr(prefix.size()));
  }

  // An entry that finds no item stays skipped.
  bool skip = true;
  std::string destination;
  bool folderEntry = false;
  uint32_t existingAttributes = 0;
  int64_t existingSize = -1;
  const int32_t dos = static_cast<int32_t>(DaysToDosDateTime(date));
  if (item_ && CheckCondition(*item_)) {
    skip = false;
    flags_ = item_->Flags;
    destination = Destination();
    // A final "." is what a wildcard item yields for a folder without files.
    folderEntry = ExtractFileName(destination) == ".";
    if (!folderEntry) {
      if (run_.Events.BeforeFile(destination, static_cast<int32_t>(size), dos, static_cast<int32_t>(attributes), 0) != 0)
        skip = true;
      destination = Destination();  // a plug-in may have changed variables
      // The facts of a file already there, taken in one look-up (a repair meets every file).
      double existingDate = 0;
      if (FileFactsOf(destination, existingAttributes, existingSize, existingDate)) {
        existed_ = true;
        // A font is exempt because its bytes go to the temporary fonts folder and not over the
        // existing file.
        if (flags_.Has(TkyFlag::dont_overwrite) && !flags_.Has(TkyFlag::reg_font)) skip = true;
      }
      if (IsProtectedSystemFile(destination)) skip = true;
      if (!skip && !flags_.Has(TkyFlag::no_version) && !flags_.Has(TkyFlag::reg_font)) {
        std::string newVersion;
        if (external_)
          GetFileVersionText(entry, newVersion);
        else if (info_)
          newVersion = info_->Version;
        // With no file on disk the verdict is Absent, which leaves skip unchanged.
        TExistingFacts facts;
        facts.Exists = existed_;
        if (existed_) {
          // The version of the file on disk counts only against a new version.
          if (!newVersion.empty()) facts.HasVersion = GetFileVersion(destination, facts.Version);
          facts.Date = existingDate;
        }
        const TExistingFile verdict = CompareExisting(newVersion, date, facts);
        if (verdict == TExistingFile::Newer) {
          skip = true;
          if (!flags_.Has(TkyFlag::dont_ask)) {
            // Answers 3 and 4 hold for the rest of the pass and stop further questions; 1 and 2
            // count for this file. 2 and 4 replace the newer file, 1 and 3 keep it. An answer
            // outside 1 to 4 leaves the previous one in force.
            if (versionAnswer_ != 3 && versionAnswer_ != 4) {
              const int32_t answer = run_.Events.VersionConflict(destination);
              if (answer >= 1 && answer <= 4) versionAnswer_ = answer;
            }
            if (versionAnswer_ == 2 || versionAnswer_ == 4) skip = false;
          }
        } else if (verdict == TExistingFile::Same && existingSize == static_cast<int64_t>(size)) {
          // Equal version or time and equal size mean there is nothing to do, except in a repair,
          // which goes on because the content may be damaged. With a different size the file is
          // replaced.
          if (!run_.Repair) skip = true;
        }
      }
    }
  }

  if (skip) {
    if (item_) {
      // A kept file is used by this component as well, so its shared count rises just as for a
      // written one.
      if (flags_.Has(TkyFlag::shared) && !IncrementSharedCount(destination)) {
        Fatal(FormatOne(run_.String(20), destination));
        return -1;
      }
      if (flags_.Has(TkyFlag::reg_server)) {
        // The RegServers pass registers the kept file; there is nothing to undo.
        TInstallFile* f = run_.Actions->AddAction<TInstallFile>(component_ ? component_->ID() : "");
        f->FileName = destination;
        f->Flags = flags_;
        f->Log = false;
        f->DontRollback = true;
      }
    }
    // Skipped bytes count as done, or the progress would fall short of its total. Entries outside
    // "data\" are left out because they do not belong to that total.
    if (counted) run_.AddDone(size);
    run_.ReportProgress(skipping_, item_ ? destination : ExtractFileName(entry));
    if (item_)
      run_.Events.AfterFile(destination, static_cast<int32_t>(size), dos, static_cast<int32_t>(attributes), 0);
    return 0;
  }

  destination_ = destination;
  const std::string cmpID = component_ ? component_->ID() : std::string();
  const std::string folder = ExtractFilePath(destination);
  TInstallChanges changes(*run_.Actions);
  changes.CreateFolder(folder, !flags_.Has(TkyFlag::dont_log), cmpID);
  // The folder is looked up on disk, since the call above gives no result to test here.
  if (!FolderExists(folder)) {
    run_.Events.Error(FormatOne(run_.String(11), ExtractFileName(destination)));
    run_.Events.AbortInstall();
    return -1;
  }
  // The folder was the whole purpose of this entry, so there is no file to write.
  if (folderEntry) return 0;

  if (flags_.Has(TkyFlag::reg_font)) {
    // The font is written to the temporary folder, and the record keeps both that path and the
    // final one.
    target = NormalPath(run_.Db->TempFontsPath) + ExtractFileName(destination);
    TInstallFile* f = run_.Actions->AddAction<TInstallFile>(cmpID);
    f->FileName = destination;
    f->TmpFileName = target;
    f->Flags = flags_;
    f->FontName = info_ ? info_->FontName : std::string();
    // The destination is not touched before the RegFonts pass, whose own record undoes it.
    f->DontRollback = true;
    return 1;
  }
  // A plain file of the same size (every file of a repair) may hold the entry's bytes already:
  // the extraction compares them and keeps the file when they are the same, which saves its
  // backup and its writing; the record gives its times and attributes back on a rollback.
  if (!external_ && existed_ && existingSize == static_cast<int64_t>(size) &&
      !(existingAttributes & FILE_ATTRIBUTE_READONLY) && !flags_.Has(TkyFlag::reg_server)) {
    inPlace_ = changes.PrepareFileInPlace(destination, flags_, cmpID);
    // Without a record the code falls through to the ordinary replacement.
    if (inPlace_) {
      target = destination;
      return 2;
    }
  }
  TInstallFile* f = changes.PrepareFile(destination, flags_, cmpID);
  // When the existing file is in use, the bytes go to a temporary file instead. An empty name
  // means that no place to write was found.
  target = f->InUse ? f->TmpFileName : destination;
  if (target.empty()) {
    Fatal(FormatOne(run_.String(11), destination));
    return -1;
  }
  return 1;
}

// Second half of the answer 2 from PrepareFile: the comparison found a difference, so the same
// record is turned into a replacement.
int TFileStep::ReplaceExisting(std::string& target) {
  TInstallFile* f = inPlace_;
  // The record is handed over once; a second call, or one without a pending comparison, returns
  // -1.
  inPlace_ = nullptr;
  if (!f) return -1;
  TInstallChanges(*run_.Actions).ReplaceInPlace(*f);
  target = f->InUse ? f->TmpFileName : f->FileName;
  if (target.empty()) {
    Fatal(FormatOne(run_.String(11), f->FileName));
    return -1;
  }
  return 1;
}

// Runs after the bytes are in place. It relies on item_, flags_, existed_ and destination_ as
// PrepareFile left them, so no other entry may be prepared in between.
int TFileStep::FinishFile(const std::string& entry, uint32_t size, uint32_t attributes, double date) {
  inPlace_ = nullptr;
  if (item_ && flags_.Has(TkyFlag::shared) && !IncrementSharedCount(destination_)) {
    Fatal(FormatOne(run_.String(20), destination_));
    return -1;
  }
  if (item_)
    run_.Events.AfterFile(destination_, static_cast<int32_t>(size), static_cast<int32_t>(DaysToDosDateTime(date)),
                          static_cast<int32_t>(attributes), 0);
  return 1;
}

bool TFileStep::ReportCopyProgress(const std::string& fileName, uint64_t bytes) {
  run_.Gate.Pass(run_.AbortFlag);
  if (run_.Aborted()) return false;
  run_.AddDone(bytes);
  run_.ReportProgress(copying_, fileName);
  // The flag is read again because an abort may have come in during the report.
  return !run_.Aborted();
}

// Asks until the file is found or the user gives up; folder is both the first place to look and
// the result.
bool TFileStep::LocatePackageFile(const std::string& fileName, std::string& folder, bool unreadable) {
  folder = NormalPath(folder);
  bool ask = unreadable;
  while (ask || !FileExists(folder + fileName)) {
    // An unreadable file forces one question although the file exists; after that its existence
    // decides again.
    ask = false;
    if (!run_.Events.GetPackage(fileName, folder)) return false;  // aborted
    folder = NormalPath(folder);
  }
  return true;
}

bool TFileStep::IncrementSharedCount(const std::string& path) {
  const std::string cmpID = component_ ? component_->ID() : std::string();
  // A file already logged for this component is not counted again, so repeating an installation
  // does not raise the count.
  if (run_.Log->SharedFileLogged(cmpID, path)) return true;
  int32_t count = ParamExists(kSharedDLLs, path) ? ReadParamInt(kSharedDLLs, path, 0) : 0;
  // A file that was there without a count gets 1 for its earlier user, and this component makes it
  // 2. A count of 3 becomes 4. If the file was missing, a leftover count is ignored and the value
  // starts at 1.
  if (existed_ && count == 0) count = 1;
  const uint32_t value = existed_ ? static_cast<uint32_t>(count) + 1 : 1;
  // Recorded first, so that a rollback puts the old count back (the key too when it is new).
  const bool written =
      TInstallChanges(*run_.Actions).WriteUnloggedRegValue(kSharedDLLs, path, kRegDword, std::to_string(value), cmpID);
  run_.Log->LogSharedFile(cmpID, path);
  return written;
}

void TFileStep::CreateFolderItems() {
  for (int i = 0; i < run_.Db->Components->Count(); ++i) {
    TkyComponent* c = run_.Db->Components->Item(i);
    TkyContext* scope = AsContext(ContextOf(c));
    for (int k = 0; k < c->Files->Count(); ++k) {
      auto* f = c->Files->ItemAs<TkyFile>(k);
      // The raw Src is tested, so a path ending in a backslash marks a folder item whether or not
      // that folder exists on this machine.
      const bool emptyName = ExtractFileName(f->Src).empty();
      const std::string src = ParseTextDefault(scope, 0, f->Src);
      // An empty path is not looked up, and the invalid value keeps it from passing as a folder.
      const DWORD attrs = src.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(RemoveBackslash(src).c_str());
      if (emptyName || attrs == FILE_ATTRIBUTE_DIRECTORY)
        TInstallChanges(*run_.Actions).CreateFolder(ParseTextDefault(scope, 0, f->Dst), true, c->ID());
    }
  }
}

// Unpacks one package; the unpacker calls back into this object for each decision. The members are
// reset first, since PrepareFile would otherwise go on with the component, position and file infos
// of the previous package.
bool TFileStep::ExtractPackage(TkyPackage* package) {
  package_ = package;
  component_ = nullptr;
  searchStart_ = 0;
  external_ = false;
  infos_.clear();
  for (int i = 0; i < package->FileInfos->Count(); ++i) {
    const TkyFileInfo* info = package->FileInfos->Item(i);
    infos_.emplace(UpperCase(info->Name), info);
  }
  TkyUnpacker unpacker(run_.Unpack, package->FullFileName, HasPackageFlag(package->Flags, pfScrambled), 0);
  // The password is passed on only when the project has a check value for one, the same test
  // ExternalFile makes.
  if (!GetVariable(run_.Db, "PswCheckHash", "").empty()) unpacker.SetPassword(run_.Db->Password);
  return unpacker.Loaded() &&
         unpacker.Extract(
             [this](const std::string& name, uint32_t size, uint32_t attributes, double date, std::string& target) {
               return PrepareFile(name, size, attributes, date, target);
             },
             [this](const std::string& name, uint32_t size, uint32_t attributes, const std::string&, double date) {
               return FinishFile(name, size, attributes, date);
             },
             [this](const std::string& cabinet, std::string& folder, bool unreadable) {
               return LocatePackageFile(cabinet, folder, unreadable);
             },
             [this](const std::string&, const std::string& target, uint32_t, uint32_t chunk, uint32_t written) {
               // An entry decoded again (its cabinet was asked for once more) counts its bytes once.
               const uint64_t end = uint64_t(written) + chunk;
               // With 100 bytes reported, a repeat that reaches 60 adds 0, and the next chunk up
               // to 120 adds 20.
               const uint64_t fresh = end > reported_ ? end - reported_ : 0;
               if (end > reported_) reported_ = end;
               return ReportCopyProgress(ExtractFileName(destination_.empty() ? target : destination_), fresh) ? 1 : -1;
             },
             [this](const std::string&, uint32_t, uint32_t, double, std::string& target) { return ReplaceExisting(target); });
}

// Runs the three stages in order: folder items, cabinets, external files. A failure or an abort
// keeps the later stages from starting.
bool TFileStep::CopyFilesPass() {
  versionAnswer_ = 1;
  bool ok = true;
  try {
    CreateFolderItems();
  } catch (const std::exception&) {
    ok = false;
  }
  for (int i = 0; ok && i < run_.Db->Packages->Count(); ++i)
    if (!ExtractPackage(run_.Db->Packages->Item(i))) ok = false;
  if (ok && !run_.Aborted()) {
    // From here PrepareFile takes item_ as the caller set it and no longer parses entry names.
    external_ = true;
    externalError_ = false;
    ExternalItems();
    if (externalError_) {
      // The abort flag was raised just to leave the loops. It is cleared so that the failure is
      // reported below as an error naming destination_, not as an abort by the user.
      run_.SetAbort(false);
      ok = false;
    }
  }
  if (!ok && !run_.Aborted())
    run_.Events.ErrorWithCaption(FormatOne(run_.String(11), destination_));
  // An abort shows no error message here; it raises the abort event and fails the step.
  if (run_.Aborted()) {
    run_.Events.AbortInstall();
    return false;
  }
  return ok;
}

}  // namespace ky
