/*
 * Carries out an installation's changes to folders, registry, files, INI entries, shortcuts,
 * environment and fonts so that a rollback can undo them. A typical operation first adds a record
 * to the shared install actions, while the old state can still be read, and then makes the change
 * through the system object those actions hold. Records are undone last first, so the order in
 * which they are added matters. Where an operation withdraws its record, it does so because
 * nothing was changed.
 */
#include "install/changes.h"

#include "install/installlog.h"
#include "sys/paths.h"

namespace ky {

bool TInstallChanges::CreateFolder(const std::string& path, bool log, const std::string& cmpID) {
  return actions_.ForceFolders(path, log, cmpID);
}

bool TInstallChanges::CreateKey(const std::string& key, bool log, const std::string& cmpID) {
  return actions_.ForceKeys(key, log, cmpID);
}

bool TInstallChanges::WriteRegValue(const std::string& key, const std::string& name, uint32_t type,
                                    const std::string& text, bool log, const std::string& cmpID) {
  // Keys are recorded before the value, so a rollback deals with the value before the keys that
  // hold it. The value's record has to come before the write, which replaces the old text it
  // keeps.
  actions_.ForceKeys(key, log, cmpID);
  actions_.AddRegAction(key, name, log, cmpID);
  return System().WriteParam(key, name, type, text);
}

bool TInstallChanges::WriteUnloggedRegValue(const std::string& key, const std::string& name, uint32_t type,
                                            const std::string& text, const std::string& cmpID) {
  // ForceKeys records the keys it creates only when asked to log, so it is called with true and
  // the flag is cleared afterwards on everything added since. With 5 records before and two
  // missing keys, records 5 to 7 are cleared: both keys and the value.
  const int before = actions_.Count();
  actions_.ForceKeys(key, true, cmpID);
  actions_.AddRegAction(key, name, false, cmpID);
  for (int i = before; i < actions_.Count(); ++i) actions_.Item(i)->Log = false;
  return System().WriteParam(key, name, type, text);
}

bool TInstallChanges::DeleteRegValue(const std::string& key, const std::string& name, const std::string& cmpID) {
  TInstallSystem& sys = System();
  // A value that is not there counts as deleted and leaves no record, so a rollback has nothing to
  // put back.
  if (!sys.ParamExists(key, name)) return true;
  actions_.AddRegAction(key, name, false, cmpID);
  return sys.DeleteParam(key, name);
}

namespace {

// The key, then its values, then each subkey the same way: a rollback, last record first,
// gives every value back before the keys above it are made again.
void RecordKeyTree(TInstallActions& actions, TInstallSystem& sys, const std::string& key, const std::string& cmpID) {
  auto* record = actions.AddAction<TInstallRemovedKey>(cmpID);
  record->Key = key;
  record->Log = false;
  for (const std::string& name : sys.ParamNames(key)) actions.AddRegAction(key, name, false, cmpID);
  for (const std::string& sub : sys.SubKeys(key)) RecordKeyTree(actions, sys, key + "\\" + sub, cmpID);
}

}  // namespace

bool TInstallChanges::DeleteRegKey(const std::string& key, const std::string& cmpID) {
  TInstallSystem& sys = System();
  std::string path = key;
  // Without this, the subkey paths built in RecordKeyTree would get a double backslash.
  if (!path.empty() && path.back() == '\\') path.pop_back();
  if (!sys.KeyExists(path)) return true;
  // The whole tree must be recorded before the deletion, since the names and old values are read
  // from the live keys.
  RecordKeyTree(actions_, sys, path, cmpID);
  return sys.DeleteKey(path, true);
}

TInstallFile* TInstallChanges::PrepareFile(const std::string& path, TkyFlags flags, const std::string& cmpID) {
  // The last argument asks for the old file to be deleted after its backup; RecordFileChange
  // passes false, because there the file is changed where it stands.
  return actions_.AddFileAction(path, flags, cmpID, true);
}

TInstallFile* TInstallChanges::PrepareFileInPlace(const std::string& path, TkyFlags flags,
                                                 const std::string& cmpID) {
  return actions_.AddInPlaceFileAction(path, flags, cmpID);
}

void TInstallChanges::ReplaceInPlace(TInstallFile& record) { actions_.ReplaceInPlace(record); }

const std::string& TInstallChanges::TargetOf(const TInstallFile& record) {
  return record.InUse && !record.TmpFileName.empty() ? record.TmpFileName : record.FileName;
}

TInstallFile* TInstallChanges::InstallFile(const std::string& source, const std::string& path, TkyFlags flags,
                                           const std::string& cmpID) {
  TInstallFile* record = PrepareFile(path, flags, cmpID);
  // An old file that stays (in use) without a temporary file beside it is never overwritten.
  if (record->InUse && record->TmpFileName.empty()) return nullptr;
  // When the copy fails the caller gets null, but the record stays in the actions, so a rollback
  // can still bring the old file back.
  return System().CopyFile(source, TargetOf(*record)) ? record : nullptr;
}

bool TInstallChanges::CopyIntoFile(const std::string& source, const std::string& target, const TCopyChunk& progress,
                                   const TCopyTransform& transform) {
  return System().CopyFileChunked(source, target, progress, transform);
}

void TInstallChanges::SetAttributes(const std::string& target, uint32_t attributes) {
  System().SetAttributes(target, attributes);
}

bool TInstallChanges::RemoveEmptyFolder(const std::string& path, const std::string& cmpID) {
  TInstallSystem& sys = System();
  const std::string folder = RemoveBackslash(path);
  if (folder.empty() || !sys.FolderExists(folder)) return false;
  // Recorded first and withdrawn again if the removal fails; otherwise a rollback would try to
  // recreate a folder that was never removed.
  auto* record = actions_.AddAction<TInstallRemovedFolder>(cmpID);
  record->Folder = folder;
  record->Log = false;
  if (sys.RemoveEmptyFolder(folder)) return true;
  actions_.Delete(actions_.IndexOf(record));  // not empty: nothing changed
  return false;
}

TInstallFile* TInstallChanges::DeleteFile(const std::string& path, TkyFlags flags, const std::string& cmpID) {
  return actions_.AddRemovedFileAction(path, flags, cmpID);
}

TInstallFile* TInstallChanges::RecordFileChange(const std::string& path, TkyFlags flags, const std::string& cmpID) {
  // One record per file is enough, and a second would be wrong: its backup would hold content this
  // run had already changed.
  if (TInstallFile* known = actions_.FileActionCovering(path)) return known;
  return actions_.AddFileAction(path, flags, cmpID, false);
}

bool TInstallChanges::WriteIniEntry(const std::string& file, const std::string& section, const std::string& key,
                                    const std::string& value, const std::string& oldValue, bool log,
                                    const std::string& cmpID) {
  TInstallSystem& sys = System();
  if (!actions_.FileActionCovering(file)) {
    TkyFlags flags;
    // The file's record can reach the install log only when this run creates the file and logging
    // is wanted; an INI file that was there before is recorded for rollback alone.
    if (sys.FileExists(file) || !log) flags.Include(TkyFlag::dont_log);
    actions_.AddFileAction(file, flags, cmpID, false);
  }
  const bool intoTheLog = SameText(file, Log().Path());
  actions_.AddIniAction(file, section, key, oldValue, log && !intoTheLog, cmpID);
  return sys.IniWrite(file, section, key, value, false);
}

void TInstallChanges::DeleteIniEntry(const std::string& file, const std::string& section, const std::string& key,
                                     const std::string& cmpID) {
  TInstallSystem& sys = System();
  if (!sys.FileExists(file)) return;
  RecordFileChange(file, TkyFlags{TkyFlag::dont_log}, cmpID);
  sys.IniDeleteKey(file, section, key);
}

void TInstallChanges::WriteOutIniFiles() { System().IniReleaseAll(); }

void TInstallChanges::DiscardIniChanges(const std::string& file) { System().IniDiscard(file); }

bool TInstallChanges::CreateShortcut(const TShortcut& link, TkyFlags flags, bool log, const std::string& cmpID) {
  actions_.ForceFolders(ExtractFilePath(link.LinkFile), log, cmpID);
  // The link file gets its own unlogged record, which brings back an old link on rollback; the
  // shortcut record added below is the one that may go into the log.
  if (!actions_.FileActionCovering(link.LinkFile))
    actions_.AddFileAction(link.LinkFile, flags | TkyFlags{TkyFlag::dont_log}, cmpID, true);
  // Recorded before it is saved; a link that could not be saved has no record.
  TInstallShortcut* record = actions_.AddShortcutAction(link.LinkFile, log, cmpID);
  if (System().SaveShortcut(link)) return true;
  // Only the shortcut's record is dropped. The records of the folder and the link file stay, since
  // those changes have already been made.
  actions_.Delete(actions_.IndexOf(record));
  return false;
}

bool TInstallChanges::SetEnvVar(const std::string& name, const std::string& newValue, const std::string& addedText,
                                const std::string& oldValue, bool addPath, bool sysVar, bool log) {
  // The record takes the added text apart from the full new value, so that for a path list just
  // the added pieces can be taken out later.
  actions_.AddEnvVarAction(name, addedText, oldValue, addPath, sysVar, log);
  return System().SetEnvVar(name, newValue, sysVar);
}

void TInstallChanges::AnnounceEnvironmentChange() { System().BroadcastEnvironmentChange(); }

bool TInstallChanges::RegisterServer(const TInstallFile& record) { return System().RegisterServer(record.FileName); }

bool TInstallChanges::RegisterFont(const TInstallFile& record, const std::string& valueText) {
  TInstallSystem& sys = System();
  if (!sys.AddFont(TargetOf(record))) return false;
  bool written = true;
  // Without a font name no registry value is written, and the font is only added to the session.
  if (!record.FontName.empty()) {
    const std::string key = FontsKey(sys.IsWin9x());
    actions_.AddRegAction(key, record.FontName, false, record.CmpID);  // the old value comes back
    written = sys.WriteParam(key, record.FontName, kRegSz, valueText);
  }
  // Sent even when the registry write failed, because the font has already joined the session by
  // then.
  sys.BroadcastFontChange();
  return written;
}

}  // namespace ky
