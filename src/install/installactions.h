// The install actions: every change an installation makes, in the order it was made, so that
// a failed or cancelled run can be undone (Rollback, last change first) and a successful one
// written into the install log (WriteLog). The list is saved as XML (root "installactions")
// when a run is suspended for a restart and loaded back by the resumed run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/enums.h"
#include "sys/fileinfo.h"  // TFileStamp
#include "xml/object_list.h"

namespace ky {

class TInstallLog;
class TInstallSystem;
class TkyMainDatabase;

// What undoing and logging an action can reach.
struct TInstallEnv {
  TInstallSystem& System;
  TInstallLog& Log;
};

class TInstallAction : public TXMLObject {
  KY_XML_CLASS(TInstallAction, TXMLObject)

  std::string CmpID;          // the component; empty for the installation as a whole
  TkyFlags Flags;             // flags of the item behind the action
  bool Log = true;            // written into the install log
  bool Existed = false;       // the changed file or value was there before
  bool DontRollback = false;  // left alone by Rollback

  void CreateSubLists() override;
  // Reverses the change.
  virtual void Undo(TInstallEnv& env) {}
  // Writes the action's record(s) into the install log.
  virtual void WriteLogRecord(TInstallLog& log) const {}
};

// A file installed, replaced or deleted.
class TInstallFile : public TInstallAction {
  KY_XML_CLASS(TInstallFile, TInstallAction)

  std::string FileName;        // the file
  std::string BackupFileName;  // the copy of the old file in the backup folder
  std::string TmpFileName;     // the new file waiting for the next restart
  std::string FontName;        // the font of a font file
  // The file is rewritten where it is with bytes it may hold already (the extractor compares
  // them): while it keeps them, its times and attributes before are all there is to undo.
  bool InPlace = false;
  std::int64_t OldCreated = 0, OldAccessed = 0, OldWritten = 0;
  std::int32_t OldAttributes = 0;
  // Not stored: the old file could not be deleted, the new one waits in TmpFileName.
  bool InUse = false;

  void Undo(TInstallEnv& env) override;
  void WriteLogRecord(TInstallLog& log) const override;
  // The times and attributes the file had when it was kept in place.
  TFileStamp OldStamp() const;
};

// A registry value written, with the value it replaced.
class TInstallReg : public TInstallAction {
  KY_XML_CLASS(TInstallReg, TInstallAction)

  std::string Key, Param;
  std::int32_t OldType = 0;  // registry type of the old value
  std::string OldValue;      // its text

  void Undo(TInstallEnv& env) override;
  void WriteLogRecord(TInstallLog& log) const override;
};

// An INI entry written (the file itself is covered by a file action made before the change).
class TInstallIni : public TInstallAction {
  KY_XML_CLASS(TInstallIni, TInstallAction)

  std::string IniFile, Section, Param, OldValue;

  void WriteLogRecord(TInstallLog& log) const override;
};

// A shortcut created (the link file is covered by its file action).
class TInstallShortcut : public TInstallAction {
  KY_XML_CLASS(TInstallShortcut, TInstallAction)

  std::string LinkFile;

  void WriteLogRecord(TInstallLog& log) const override;
};

// A folder created.
class TInstallFolder : public TInstallAction {
  KY_XML_CLASS(TInstallFolder, TInstallAction)

  std::string Folder;  // without trailing backslash

  void Undo(TInstallEnv& env) override;
  void WriteLogRecord(TInstallLog& log) const override;
};

// A registry key created.
class TInstallRegKey : public TInstallAction {
  KY_XML_CLASS(TInstallRegKey, TInstallAction)

  std::string Key;

  void Undo(TInstallEnv& env) override;
  void WriteLogRecord(TInstallLog& log) const override;
};

// A registry key deleted with its subkeys (never logged): a rollback creates it again. Its
// values have TInstallReg records of their own, made after it.
class TInstallRemovedKey : public TInstallAction {
  KY_XML_CLASS(TInstallRemovedKey, TInstallAction)

  std::string Key;

  void Undo(TInstallEnv& env) override;
};

// An empty folder removed (never logged): a rollback creates it again.
class TInstallRemovedFolder : public TInstallAction {
  KY_XML_CLASS(TInstallRemovedFolder, TInstallAction)

  std::string Folder;  // without trailing backslash

  void Undo(TInstallEnv& env) override;
};

// An environment variable set.
class TInstallEnvVar : public TInstallAction {
  KY_XML_CLASS(TInstallEnvVar, TInstallAction)

  std::string Name;
  std::string Value;     // the text added (the new path entries with AddPath)
  std::string OldValue;  // the value before
  bool AddPath = false;  // a path list that was extended
  bool SysVar = false;   // a system variable (else the user's)

  void Undo(TInstallEnv& env) override;
  void WriteLogRecord(TInstallLog& log) const override;
};

class TInstallActions : public TXMLObjectList {
  KY_XML_CLASS(TInstallActions, TXMLObjectList)

  static constexpr const char* kRootName = "installactions";

  TInstallAction* Item(int index) const { return ItemAs<TInstallAction>(index); }

  // What the operations work with: the main database (backup folder "TempBackupPath", the
  // variables "Reboot" and "InstallMode"), the system and the install log. Not owned.
  void Attach(TkyMainDatabase* db, TInstallSystem* system, TInstallLog* log);
  void SetDatabase(TkyMainDatabase* db) { db_ = db; }
  TkyMainDatabase* Database() const { return db_; }
  TInstallSystem& System() const;
  TInstallLog& InstallLog() const;

  // A new action of class T owned by the list with the component, appended.
  template <class T>
  T* AddAction(const std::string& cmpID) {
    T* action = AddNew<T>();
    action->CmpID = cmpID;
    return action;
  }

  // Records the file `path` about to be written (or deleted) and prepares its old file: a
  // copy in the backup folder and, with prepare, the old file unregistered (reg_server),
  // its font removed (reg_font) and deleted. A file that cannot be deleted is in use: the new
  // file is to be written to TmpFileName (a new "ky" temporary file beside it) and "Reboot"
  // becomes 1. Log is false with dont_log. When the old file cannot be copied to the backup
  // folder it is never deleted: with prepare it counts as in use, without prepare its action
  // is left out of the rollback.
  TInstallFile* AddFileAction(const std::string& path, TkyFlags flags, const std::string& cmpID, bool prepare);
  // Records the existing file `path` about to be rewritten in place with bytes it may hold
  // already: its times and attributes (InPlace); nothing is backed up or deleted. None when
  // its stamp cannot be read.
  TInstallFile* AddInPlaceFileAction(const std::string& path, TkyFlags flags, const std::string& cmpID);
  // Such a file that is to be replaced after all (its bytes differ): its old file prepared as
  // AddFileAction with prepare does.
  void ReplaceInPlace(TInstallFile& record);
  // Records the registry value about to be written: whether it existed, and its type and
  // text to restore (REG_EXPAND_SZ unexpanded). Call before writing.
  TInstallReg* AddRegAction(const std::string& key, const std::string& param, bool log, const std::string& cmpID);
  // Records an INI entry written with the text it had (empty when it had none).
  TInstallIni* AddIniAction(const std::string& iniFile, const std::string& section, const std::string& param,
                            const std::string& oldValue, bool log, const std::string& cmpID);
  // Records a shortcut saved (its link file has a file action of its own).
  TInstallShortcut* AddShortcutAction(const std::string& linkFile, bool log, const std::string& cmpID);
  // Records an environment variable about to be set (no component): the text added, the old
  // value, whether a path list was extended, whether it is a system variable.
  TInstallEnvVar* AddEnvVarAction(const std::string& name, const std::string& value, const std::string& oldValue,
                                  bool addPath, bool sysVar, bool log);
  // AddFileAction for a file that is removed, not replaced: the file is backed up and deleted;
  // one in use gets no temporary file, so that ScheduleReplacements deletes it at the next
  // restart instead of putting an empty file in its place.
  TInstallFile* AddRemovedFileAction(const std::string& path, TkyFlags flags, const std::string& cmpID);
  // The first file action of the path (ignoring case), or none.
  TInstallFile* FindFileAction(const std::string& path) const;
  // The same, made able to undo any change of the file's bytes that follows: a file kept in
  // place (whose record gives back only its times) gets its backup copy now.
  TInstallFile* FileActionCovering(const std::string& path);
  // Creates the missing folders of path from the top down; with log each one created is
  // recorded. True when the folder exists afterwards.
  bool ForceFolders(const std::string& path, bool log, const std::string& cmpID);
  // Creates the missing registry keys of path from the top down; with log each one created
  // is recorded. True when the key exists afterwards.
  bool ForceKeys(const std::string& path, bool log, const std::string& cmpID);
  // The log entry of an installed feature (section "InstalledFeature", empty value).
  void LogInstalledFeature(const std::string& featureID);
  // When logging is on: the records of every action with Log, in list order.
  void WriteLog();
  // Undoes every action without DontRollback, last first, and empties the list. Never stops
  // on an error.
  void Rollback();
  // The replacements at the next restart of the files that were in use.
  void ScheduleReplacements();

  // The XML form (for a suspended run).
  bool SaveToFile(const std::string& file) const { return TXMLObject::SaveToFile(file, kRootName); }
  bool LoadFromFile(const std::string& file) { return TXMLObject::LoadFromFile(file, kRootName); }

private:
  // The backup of the existing file of a new record, and with prepare its removal.
  void PrepareOldFile(TInstallFile& f, bool prepare);

  TkyMainDatabase* db_ = nullptr;
  TInstallSystem* system_ = nullptr;
  TInstallLog* log_ = nullptr;
};

// The parent of a registry path: the text before the last backslash that is not inside
// single or double quotes (paired from the end); false when there is none.
bool RegistryParent(const std::string& path, std::string& parent);

// The fonts key of the system ("HKLM\SOFTWARE\Microsoft\Windows[ NT]\CurrentVersion\Fonts\").
std::string FontsKey(bool win9x);

}  // namespace ky
