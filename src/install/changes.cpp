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
  actions_.ForceKeys(key, log, cmpID);
  actions_.AddRegAction(key, name, log, cmpID);
  return System().WriteParam(key, name, type, text);
}

bool TInstallChanges::DeleteRegValue(const std::string& key, const std::string& name, const std::string& cmpID) {
  TInstallSystem& sys = System();
  if (!sys.ParamExists(key, name)) return true;
  actions_.AddRegAction(key, name, false, cmpID);
  return sys.DeleteParam(key, name);
}

TInstallFile* TInstallChanges::PrepareFile(const std::string& path, TkyFlags flags, const std::string& cmpID) {
  return actions_.AddFileAction(path, flags, cmpID, true);
}

const std::string& TInstallChanges::TargetOf(const TInstallFile& record) {
  return record.InUse && !record.TmpFileName.empty() ? record.TmpFileName : record.FileName;
}

TInstallFile* TInstallChanges::InstallFile(const std::string& source, const std::string& path, TkyFlags flags,
                                           const std::string& cmpID) {
  TInstallFile* record = PrepareFile(path, flags, cmpID);
  return System().CopyFile(source, TargetOf(*record)) ? record : nullptr;
}

TInstallFile* TInstallChanges::DeleteFile(const std::string& path, TkyFlags flags, const std::string& cmpID) {
  return actions_.AddRemovedFileAction(path, flags, cmpID);
}

TInstallFile* TInstallChanges::RecordFileChange(const std::string& path, TkyFlags flags, const std::string& cmpID) {
  if (TInstallFile* known = actions_.FindFileAction(path)) return known;
  return actions_.AddFileAction(path, flags, cmpID, false);
}

bool TInstallChanges::WriteIniEntry(const std::string& file, const std::string& section, const std::string& key,
                                    const std::string& value, const std::string& oldValue, bool log,
                                    const std::string& cmpID) {
  TInstallSystem& sys = System();
  if (!actions_.FindFileAction(file)) {
    TkyFlags flags;
    if (sys.FileExists(file) || !log) flags.Include(TkyFlag::dont_log);
    actions_.AddFileAction(file, flags, cmpID, false);
  }
  const bool intoTheLog = SameText(file, Log().Path());
  actions_.AddIniAction(file, section, key, oldValue, log && !intoTheLog, cmpID);
  return sys.IniWrite(file, section, key, value, false);
}

bool TInstallChanges::CreateShortcut(const TShortcut& link, TkyFlags flags, bool log, const std::string& cmpID) {
  actions_.ForceFolders(ExtractFilePath(link.LinkFile), log, cmpID);
  if (!actions_.FindFileAction(link.LinkFile))
    actions_.AddFileAction(link.LinkFile, flags | TkyFlags{TkyFlag::dont_log}, cmpID, true);
  // Recorded before it is saved; a link that could not be saved has no record.
  TInstallShortcut* record = actions_.AddShortcutAction(link.LinkFile, log, cmpID);
  if (System().SaveShortcut(link)) return true;
  actions_.Delete(actions_.IndexOf(record));
  return false;
}

bool TInstallChanges::SetEnvVar(const std::string& name, const std::string& newValue, const std::string& addedText,
                                const std::string& oldValue, bool addPath, bool sysVar, bool log) {
  actions_.AddEnvVarAction(name, addedText, oldValue, addPath, sysVar, log);
  return System().SetEnvVar(name, newValue, sysVar);
}

bool TInstallChanges::RegisterServer(const TInstallFile& record) { return System().RegisterServer(record.FileName); }

bool TInstallChanges::RegisterFont(const TInstallFile& record, const std::string& valueText) {
  TInstallSystem& sys = System();
  if (!sys.AddFont(record.FileName)) return false;
  const bool written = record.FontName.empty() ||
                       sys.WriteParam(FontsKey(sys.IsWin9x()), record.FontName, kRegSz, valueText);
  sys.BroadcastFontChange();
  return written;
}

}  // namespace ky
