#include "install/installactions.h"

#include <exception>

#include "install/installlog.h"
#include "install/installsystem.h"
#include "model/access.h"
#include "model/database.h"
#include "sys/errors.h"
#include "sys/paths.h"

namespace ky {

namespace {
// Every name the backups look up or take that does not exist yet makes Wine read the whole
// folder (a case-blind search), a few times per file: small folders keep that cheap.
constexpr int kActionsPerBackupFolder = 50;
}  // namespace

KY_XML_PROPERTIES(TInstallAction) {
  return {KY_PROP(CmpID), KY_PROP(Flags, kFlagNames), KY_PROP(Log), KY_PROP(Existed), KY_PROP(DontRollback)};
}
KY_XML_PROPERTIES(TInstallFile) {
  return {KY_PROP(FileName),  KY_PROP(BackupFileName), KY_PROP(TmpFileName), KY_PROP(FontName),
          KY_PROP(InPlace),   KY_PROP(OldCreated),     KY_PROP(OldAccessed), KY_PROP(OldWritten),
          KY_PROP(OldAttributes)};
}
KY_XML_PROPERTIES(TInstallReg) { return {KY_PROP(Key), KY_PROP(Param), KY_PROP(OldType), KY_PROP(OldValue)}; }
KY_XML_PROPERTIES(TInstallIni) {
  return {KY_PROP(IniFile), KY_PROP(Section), KY_PROP(Param), KY_PROP(OldValue)};
}
KY_XML_PROPERTIES(TInstallShortcut) { return {KY_PROP(LinkFile)}; }
KY_XML_PROPERTIES(TInstallFolder) { return {KY_PROP(Folder)}; }
KY_XML_PROPERTIES(TInstallRegKey) { return {KY_PROP(Key)}; }
KY_XML_PROPERTIES(TInstallRemovedKey) { return {KY_PROP(Key)}; }
KY_XML_PROPERTIES(TInstallRemovedFolder) { return {KY_PROP(Folder)}; }
KY_XML_PROPERTIES(TInstallEnvVar) {
  return {KY_PROP(Name), KY_PROP(Value), KY_PROP(OldValue), KY_PROP(AddPath), KY_PROP(SysVar)};
}
KY_XML_PROPERTIES(TInstallActions) {
  return {ItemElement<TInstallFile>("file"),         ItemElement<TInstallReg>("reg"),
          ItemElement<TInstallIni>("ini"),           ItemElement<TInstallShortcut>("shortcut"),
          ItemElement<TInstallFolder>("folder"),     ItemElement<TInstallRegKey>("regkey"),
          ItemElement<TInstallEnvVar>("envvar"),     ItemElement<TInstallRemovedKey>("removedkey"),
          ItemElement<TInstallRemovedFolder>("removedfolder")};
}

void TInstallAction::CreateSubLists() {
  TXMLObject::CreateSubLists();
  Log = true;
  Existed = false;
  DontRollback = false;
}

// ---- undo and log records of each kind ----

std::string FontsKey(bool win9x) {
  return win9x ? "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts\\"
               : "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts\\";
}

void TInstallFile::Undo(TInstallEnv& env) {
  TInstallSystem& sys = env.System;
  if (InUse) {
    // The old file was never touched; only the waiting new one goes.
    if (!TmpFileName.empty()) sys.DeleteFile(TmpFileName);
    return;
  }
  if (InPlace) {
    // The file kept its bytes: its times and attributes go back.
    if (sys.FileExists(FileName) && !sys.WriteStamp(FileName, OldStamp()))
      sys.ErrorMessage("Cannot restore the time of " + FileName);
    return;
  }
  const bool server = Flags.Has(TkyFlag::reg_server), font = Flags.Has(TkyFlag::reg_font);
  if (server) sys.UnregisterServer(FileName);
  if (font && !Existed) {
    sys.RemoveFont(FileName);
    if (!FontName.empty()) {
      const std::string key = FontsKey(sys.IsWin9x());
      sys.DeleteParam(key, FontName);
      sys.DeleteParam(key, FontName + " (TrueType)");
    }
    sys.BroadcastFontChange();
  }
  if (sys.FileExists(FileName) && !sys.DeleteFile(FileName)) sys.ErrorMessage("Cannot delete " + FileName);
  if (Existed && !BackupFileName.empty() && sys.FileExists(BackupFileName)) {
    sys.CreateFolders(ExtractFilePath(FileName));
    if (sys.CopyFile(BackupFileName, FileName)) {
      // A backup taken after the file was kept in place carries the new times.
      if (OldWritten != 0) sys.WriteStamp(FileName, OldStamp());
      if (server) sys.RegisterServer(FileName);
      if (font) {
        sys.AddFont(FileName);
        sys.BroadcastFontChange();
      }
    } else {
      sys.ErrorMessage("Cannot copy \"" + BackupFileName + "\" to \"" + FileName + "\"");
    }
  }
  if (!BackupFileName.empty()) sys.DeleteFile(BackupFileName);
}

TFileStamp TInstallFile::OldStamp() const {
  TFileStamp stamp;
  stamp.Created = static_cast<uint64_t>(OldCreated);
  stamp.Accessed = static_cast<uint64_t>(OldAccessed);
  stamp.Written = static_cast<uint64_t>(OldWritten);
  stamp.Attributes = static_cast<uint32_t>(OldAttributes);
  return stamp;
}

void TInstallFile::WriteLogRecord(TInstallLog& log) const {
  log.WriteListEntry(ComponentSection(CmpID, TLogSection::CopyFiles), FileName, "");
  if (Flags.Has(TkyFlag::reg_font) && !FontName.empty())
    log.WriteLogEntry(ComponentSection(CmpID, TLogSection::RegFonts), FontName, FileName);
  if (Flags.Has(TkyFlag::reg_server)) log.WriteLogEntry(ComponentSection(CmpID, TLogSection::RegServers), FileName, "");
}

void TInstallReg::Undo(TInstallEnv& env) {
  env.System.DeleteParam(Key, Param);
  if (Existed) env.System.WriteParam(Key, Param, static_cast<uint32_t>(OldType), OldValue);
}

void TInstallReg::WriteLogRecord(TInstallLog& log) const {
  log.WriteLogEntry(ComponentSection(CmpID, TLogSection::AddReg), RegLogKey(Key, Param), "");
}

void TInstallIni::WriteLogRecord(TInstallLog& log) const {
  log.WriteLogEntry(ComponentSection(CmpID, TLogSection::AddIni), IniLogKey(IniFile, Section, Param), "");
}

void TInstallShortcut::WriteLogRecord(TInstallLog& log) const {
  log.WriteLogEntry(ComponentSection(CmpID, TLogSection::Shortcuts), LinkFile, "");
}

void TInstallFolder::Undo(TInstallEnv& env) { env.System.RemoveEmptyFolder(Folder); }

void TInstallFolder::WriteLogRecord(TInstallLog& log) const {
  log.WriteListEntry(ComponentSection(CmpID, TLogSection::CreateDirs), Folder, "");
}

void TInstallRegKey::Undo(TInstallEnv& env) { env.System.DeleteKey(Key, false); }

void TInstallRegKey::WriteLogRecord(TInstallLog& log) const {
  log.WriteLogEntry(ComponentSection(CmpID, TLogSection::CreateKeys), Key, "");
}

void TInstallRemovedKey::Undo(TInstallEnv& env) { env.System.CreateKey(Key); }

void TInstallRemovedFolder::Undo(TInstallEnv& env) { env.System.CreateFolders(Folder); }

void TInstallEnvVar::Undo(TInstallEnv& env) { env.System.SetEnvVar(Name, OldValue, SysVar); }

void TInstallEnvVar::WriteLogRecord(TInstallLog& log) const {
  log.WriteLogEntry("EnvVars", Name, std::string(SysVar ? "1" : "0") + "," + (AddPath ? Value : std::string()));
}

// ---- the list ----

void TInstallActions::Attach(TkyMainDatabase* db, TInstallSystem* system, TInstallLog* log) {
  db_ = db;
  system_ = system;
  log_ = log;
}

TInstallSystem& TInstallActions::System() const {
  if (!system_) throw Exception("The install actions have no system.");
  return *system_;
}

TInstallLog& TInstallActions::InstallLog() const {
  if (!log_) throw Exception("The install actions have no install log.");
  return *log_;
}

TInstallFile* TInstallActions::AddFileAction(const std::string& path, TkyFlags flags, const std::string& cmpID,
                                             bool prepare) {
  TInstallSystem& sys = System();
  TInstallFile* f = AddAction<TInstallFile>(cmpID);
  f->FileName = path;
  f->Flags = flags;
  f->Log = !flags.Has(TkyFlag::dont_log);
  if (sys.FileExists(path)) PrepareOldFile(*f, prepare);
  return f;
}

TInstallFile* TInstallActions::AddInPlaceFileAction(const std::string& path, TkyFlags flags,
                                                    const std::string& cmpID) {
  TInstallSystem& sys = System();
  // A cached copy is written out first: its stamp is the one to give back, and the cache must
  // not overwrite the file later.
  sys.IniRelease(path);
  TFileStamp stamp;
  if (!sys.ReadStamp(path, stamp)) return nullptr;
  TInstallFile* f = AddAction<TInstallFile>(cmpID);
  f->FileName = path;
  f->Flags = flags;
  f->Log = !flags.Has(TkyFlag::dont_log);
  f->Existed = true;
  f->InPlace = true;
  f->OldCreated = static_cast<int64_t>(stamp.Created);
  f->OldAccessed = static_cast<int64_t>(stamp.Accessed);
  f->OldWritten = static_cast<int64_t>(stamp.Written);
  f->OldAttributes = static_cast<int32_t>(stamp.Attributes);
  return f;
}

TInstallFile* TInstallActions::FileActionCovering(const std::string& path) {
  TInstallFile* f = FindFileAction(path);
  if (f && f->InPlace) {
    f->InPlace = false;
    PrepareOldFile(*f, false);
  }
  return f;
}

void TInstallActions::ReplaceInPlace(TInstallFile& record) {
  record.InPlace = false;
  PrepareOldFile(record, true);
}

void TInstallActions::PrepareOldFile(TInstallFile& record, bool prepare) {
  TInstallSystem& sys = System();
  TInstallFile* f = &record;
  const std::string path = f->FileName;
  const TkyFlags flags = f->Flags;
  f->Existed = true;
  std::string backupFolder = db_ ? NormalPath(db_->TempBackupPath) : std::string();
  // The backups of a long run are spread over subfolders "1", "2", ... of the backup folder,
  // some fifty actions' worth each: looking a new name up in a folder of thousands reads the
  // whole folder (a case-blind search), for each of the thousands of files of a repair.
  if (!backupFolder.empty() && Count() > kActionsPerBackupFolder) {
    backupFolder += std::to_string(Count() / kActionsPerBackupFolder) + "\\";
    if (!sys.FolderExists(backupFolder)) sys.CreateSingleFolder(backupFolder);
  }
  if (!backupFolder.empty()) f->BackupFileName = backupFolder + sys.UniqueName(backupFolder);
  // The backup must hold the latest content, and a cached copy must not overwrite the file.
  sys.IniRelease(path);
  // A plain file to be replaced becomes its own backup: renamed, with no copy to write and no
  // file to delete (a repair replaces every file). A server or font is unregistered from its
  // place first, so it is copied.
  if (prepare && !f->BackupFileName.empty() && !flags.Has(TkyFlag::reg_server) && !flags.Has(TkyFlag::reg_font) &&
      sys.MoveFile(path, f->BackupFileName))
    return;
  const bool backedUp = !f->BackupFileName.empty() && sys.CopyFile(path, f->BackupFileName);
  if (!backedUp) {
    // Without a copy a rollback could not bring the file back, so it must not delete it: a
    // file that is only changed in place is left to the rollback; one to be replaced is
    // treated as in use (it is locked, typically without sharing): the new file waits
    // beside it for the next restart and the old one is never touched.
    f->BackupFileName.clear();
    if (!prepare) {
      f->DontRollback = true;
      return;
    }
    f->InUse = true;
    f->TmpFileName = sys.CreateTempFile(ExtractFilePath(path), "ky");
    if (db_) SetVariable(db_, "Reboot", "1");
    return;
  }
  if (!prepare) return;

  if (flags.Has(TkyFlag::reg_server)) sys.UnregisterServer(path);
  if (flags.Has(TkyFlag::reg_font)) {
    sys.RemoveFont(path);
    sys.BroadcastFontChange();
  }
  if (!sys.DeleteFile(path)) {
    f->InUse = true;
    f->TmpFileName = sys.CreateTempFile(ExtractFilePath(path), "ky");
    if (db_) SetVariable(db_, "Reboot", "1");
  }
}

TInstallFile* TInstallActions::AddRemovedFileAction(const std::string& path, TkyFlags flags,
                                                    const std::string& cmpID) {
  TInstallFile* f = AddFileAction(path, flags, cmpID, true);
  if (f->InUse && !f->TmpFileName.empty()) {
    System().DeleteFile(f->TmpFileName);
    f->TmpFileName.clear();
  }
  return f;
}

TInstallReg* TInstallActions::AddRegAction(const std::string& key, const std::string& param, bool log,
                                           const std::string& cmpID) {
  TInstallSystem& sys = System();
  TInstallReg* r = AddAction<TInstallReg>(cmpID);
  r->Key = key;
  r->Param = param;
  r->Log = log;
  r->Existed = sys.ParamExists(key, param);
  if (r->Existed) r->OldType = static_cast<int32_t>(sys.ReadParamForRestore(key, param, r->OldValue));
  return r;
}

TInstallIni* TInstallActions::AddIniAction(const std::string& iniFile, const std::string& section,
                                           const std::string& param, const std::string& oldValue, bool log,
                                           const std::string& cmpID) {
  TInstallIni* i = AddAction<TInstallIni>(cmpID);
  i->IniFile = iniFile;
  i->Section = section;
  i->Param = param;
  i->OldValue = oldValue;
  i->Log = log;
  return i;
}

TInstallShortcut* TInstallActions::AddShortcutAction(const std::string& linkFile, bool log, const std::string& cmpID) {
  TInstallShortcut* s = AddAction<TInstallShortcut>(cmpID);
  s->LinkFile = linkFile;
  s->Log = log;
  return s;
}

TInstallEnvVar* TInstallActions::AddEnvVarAction(const std::string& name, const std::string& value,
                                                 const std::string& oldValue, bool addPath, bool sysVar, bool log) {
  TInstallEnvVar* e = AddAction<TInstallEnvVar>("");
  e->Name = name;
  e->Value = value;
  e->OldValue = oldValue;
  e->AddPath = addPath;
  e->SysVar = sysVar;
  e->Log = log;
  return e;
}

TInstallFile* TInstallActions::FindFileAction(const std::string& path) const {
  for (const auto& item : items_) {
    auto* f = dynamic_cast<TInstallFile*>(item.get());
    if (f && SameText(f->FileName, path)) return f;
  }
  return nullptr;
}

bool TInstallActions::ForceFolders(const std::string& path, bool log, const std::string& cmpID) {
  TInstallSystem& sys = System();
  const std::string folder = RemoveBackslash(path);
  if (folder.size() < 3) return !folder.empty() && sys.FolderExists(folder + "\\");
  if (sys.FolderExists(folder)) return true;
  const std::string parent = ExtractFilePath(folder);
  if (parent != folder && !parent.empty()) ForceFolders(parent, log, cmpID);
  if (sys.CreateSingleFolder(folder) && log) AddAction<TInstallFolder>(cmpID)->Folder = folder;
  return sys.FolderExists(folder);
}

bool RegistryParent(const std::string& path, std::string& parent) {
  char quote = 0;
  for (size_t i = path.size(); i-- > 0;) {
    const char c = path[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\\') {
      parent = path.substr(0, i);
      return true;
    }
  }
  return false;
}

bool TInstallActions::ForceKeys(const std::string& path, bool log, const std::string& cmpID) {
  TInstallSystem& sys = System();
  std::string key = path;
  if (!key.empty() && key.back() == '\\') key.pop_back();
  if (sys.KeyExists(key)) return true;
  std::string parent;
  // A registry key's name never holds a backslash: where quotes would make one part of a name
  // (or do not pair), the key's parent is the text before its last backslash, so that every
  // key the creation makes is recorded.
  const bool quoted = RegistryParent(key, parent);
  if (!quoted || key.find('\\', parent.size() + 1) != std::string::npos) {
    const size_t slash = key.rfind('\\');
    if (slash == std::string::npos) return false;
    parent = key.substr(0, slash);
  }
  ForceKeys(parent, log, cmpID);
  const bool created = sys.CreateKey(key);
  if (created && log) AddAction<TInstallRegKey>(cmpID)->Key = key;
  return created;
}

void TInstallActions::LogInstalledFeature(const std::string& featureID) {
  InstallLog().WriteLogEntry("InstalledFeature", featureID, "");
}

void TInstallActions::WriteLog() {
  TInstallLog& log = InstallLog();
  if (!log.LogEnabled()) return;
  for (const auto& item : items_) {
    auto* a = dynamic_cast<TInstallAction*>(item.get());
    if (a && a->Log) a->WriteLogRecord(log);
  }
}

void TInstallActions::Rollback() {
  TInstallEnv env{System(), InstallLog()};
  for (int i = Count() - 1; i >= 0; --i) {
    auto* a = dynamic_cast<TInstallAction*>(items_[static_cast<size_t>(i)].get());
    if (a && !a->DontRollback) {
      try {
        a->Undo(env);
      } catch (const std::exception&) {
        // Rollback goes on with the next action whatever this one met.
      }
    }
    Delete(i);
  }
}

void TInstallActions::ScheduleReplacements() {
  TInstallSystem& sys = System();
  for (const auto& item : items_) {
    auto* f = dynamic_cast<TInstallFile*>(item.get());
    if (!f || !f->InUse) continue;
    if (!f->TmpFileName.empty())
      sys.ReplaceAtRestart(f->TmpFileName, f->FileName);
    else
      sys.ReplaceAtRestart(f->FileName, "");
  }
}

}  // namespace ky
