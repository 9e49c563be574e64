// The changes an installation makes to the system, each one recorded before it is made.
//
// This is the one header the installation passes change the system through. Every operation
// first adds its record to the install actions (so that a rollback undoes it and a successful
// run writes it into the install log) and then performs the change through the actions'
// system. The queries the passes need to decide what to change are here too, read-only. Pass
// code includes no writer of the system layer (scripts/layer-check fails when it does).
//
//     TInstallChanges changes(actions);            // the run's install actions
//     changes.WriteRegValue(key, name, kRegSz, text, log, cmpID);
//
// `log`: the record is written into the install log (for item-driven changes
// `!flags.Has(TkyFlag::dont_log)`); `cmpID`: the component ("" for the installation itself).
#pragma once

#include <cstdint>
#include <string>

#include "install/installactions.h"
#include "install/installsystem.h"
#include "model/enums.h"
#include "sys/regtext.h"

namespace ky {

class TInstallLog;

class TInstallChanges {
public:
  explicit TInstallChanges(TInstallActions& actions) : actions_(actions) {}

  TInstallActions& Actions() const { return actions_; }
  TInstallLog& Log() const { return actions_.InstallLog(); }

  // ---- folders and keys ----
  // The missing folders of path created from the top down, each one recorded (when log).
  // True when the folder exists afterwards.
  bool CreateFolder(const std::string& path, bool log, const std::string& cmpID);
  // The missing keys of path created from the top down, each one recorded (when log). True
  // when the key exists afterwards.
  bool CreateKey(const std::string& key, bool log, const std::string& cmpID);

  // ---- registry values ----
  // The missing keys created (recorded when log), the value recorded with its old type and
  // text, then written: kRegSz, kRegExpandSz, kRegBinary (hexadecimal text), kRegDword
  // (decimal text, 0 when it is none), kRegMultiSz (lines separated by CR LF, CR or LF).
  // False when the write failed; the record stays, so a rollback puts the old value back.
  bool WriteRegValue(const std::string& key, const std::string& name, uint32_t type, const std::string& text,
                     bool log, const std::string& cmpID);
  // WriteRegValue for a rollback only: the missing keys and the value recorded, none of them
  // written into the install log (the shared counts of the file step, which the log keeps in
  // its own section, and the product's key, which the uninstallation removes itself).
  bool WriteUnloggedRegValue(const std::string& key, const std::string& name, uint32_t type,
                             const std::string& text, const std::string& cmpID);
  // The value recorded (never written into the log: only a rollback puts it back), then
  // deleted. True when it is gone (also when there was none).
  bool DeleteRegValue(const std::string& key, const std::string& name, const std::string& cmpID);
  // The key with its subkeys and values recorded (never written into the log: a rollback
  // creates them again, keys from the top down, with their old values), then deleted. True
  // when it is gone (also when there was none).
  bool DeleteRegKey(const std::string& key, const std::string& cmpID);

  // ---- files ----
  // The file about to be written at path recorded and its old file prepared: backed up,
  // unregistered (reg_server), its font removed (reg_font) and deleted. The record says where
  // the new content goes: TargetOf (its TmpFileName when the old file is in use and waits for
  // the next restart, "Reboot" then being 1).
  TInstallFile* PrepareFile(const std::string& path, TkyFlags flags, const std::string& cmpID);
  static const std::string& TargetOf(const TInstallFile& record);
  // An existing file about to be written again with bytes it may hold already, which the
  // extraction compares: recorded with its times and attributes, nothing backed up yet (none
  // when its stamp cannot be read). When its bytes differ, ReplaceInPlace prepares it then as
  // PrepareFile does, before the extraction writes it.
  TInstallFile* PrepareFileInPlace(const std::string& path, TkyFlags flags, const std::string& cmpID);
  void ReplaceInPlace(TInstallFile& record);
  // PrepareFile, then source copied to the target (time and attributes kept; a failed copy
  // leaves no target). The record, or none when the copy failed.
  TInstallFile* InstallFile(const std::string& source, const std::string& path, TkyFlags flags,
                            const std::string& cmpID);
  // A file removed: recorded, backed up and deleted (deleted at the next restart when in use).
  TInstallFile* DeleteFile(const std::string& path, TkyFlags flags, const std::string& cmpID);
  // Copies source into target, the TargetOf of the record PrepareFile made for it, in chunks
  // (progress, transform: see TInstallSystem::CopyFileChunked); a failed copy leaves what was
  // written for the record's rollback to remove.
  bool CopyIntoFile(const std::string& source, const std::string& target, const TCopyChunk& progress,
                    const TCopyTransform& transform);
  // The attributes of such a target.
  void SetAttributes(const std::string& target, uint32_t attributes);
  // An empty folder removed: recorded (never written into the log: a rollback creates it
  // again), then removed; no record when it is not there or not empty. True when removed.
  bool RemoveEmptyFolder(const std::string& path, const std::string& cmpID);
  // A file about to be changed in place (INI files, the install log): recorded and backed up,
  // not deleted, unless the run already has a record of it. The record (old or new).
  TInstallFile* RecordFileChange(const std::string& path, TkyFlags flags, const std::string& cmpID);

  // ---- INI entries ----
  // The entry written through the INI cache: the file recorded first (RecordFileChange with
  // dont_log when the file existed or log is false; none when the run has a record of it),
  // then the entry with its old text (log: not for entries of the install log itself), then
  // written. False when the write failed.
  bool WriteIniEntry(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& value, const std::string& oldValue, bool log, const std::string& cmpID);

  // The entry deleted: its file recorded first (RecordFileChange with dont_log, so that a
  // rollback gives the old file back; never written into the log). Nothing when the file is
  // not there.
  void DeleteIniEntry(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& cmpID);
  // The INI cache written out (every recorded entry reaches its file) / one file's cached
  // changes dropped unwritten.
  void WriteOutIniFiles();
  void DiscardIniChanges(const std::string& file);

  // ---- shortcuts ----
  // The link's folder created (recorded when log), the link file recorded and an old one
  // backed up and deleted (never written into the log), the link saved and, when that
  // succeeded, recorded as a shortcut (log). False when it could not be saved.
  bool CreateShortcut(const TShortcut& link, TkyFlags flags, bool log, const std::string& cmpID);

  // ---- environment ----
  // The variable recorded (added text, old value, path list, system store), then set to
  // newValue in its store (an empty value deletes it). False when it could not be set.
  bool SetEnvVar(const std::string& name, const std::string& newValue, const std::string& addedText,
                 const std::string& oldValue, bool addPath, bool sysVar, bool log);
  // Every window told that the environment changed (after the variables are set).
  void AnnounceEnvironmentChange();

  // ---- servers and fonts ----
  // The file of a record (reg_server) registered: the record is its undo (a rollback
  // unregisters it, a restored old file is registered again).
  bool RegisterServer(const TInstallFile& record);
  // The font of a record (reg_font, FontName) added to the session (its TargetOf) and its
  // fonts value recorded and written (valueText: the file name alone or the full path); a
  // rollback removes the font and gives the value back.
  bool RegisterFont(const TInstallFile& record, const std::string& valueText);

  // ---- queries (read-only) ----
  bool FileExists(const std::string& path) const { return System().FileExists(path); }
  bool FolderExists(const std::string& path) const { return System().FolderExists(path); }
  bool KeyExists(const std::string& key) const { return System().KeyExists(key); }
  bool RegValueExists(const std::string& key, const std::string& name) const {
    return System().ParamExists(key, name);
  }
  // The stored (unexpanded) value of an environment variable.
  std::string EnvVar(const std::string& name, bool system) const { return System().GetEnvVar(name, system); }
  std::string IniRead(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& def) const {
    return System().IniRead(file, section, key, def);
  }

private:
  TInstallSystem& System() const { return actions_.System(); }

  TInstallActions& actions_;
};

}  // namespace ky
