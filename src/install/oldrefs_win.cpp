#include "install/oldrefs.h"

#include "install/productkey.h"

#include <exception>
#include <vector>

#include "install/changes.h"
#include "install/installlog.h"
#include "install/installsystem.h"
#include "sys/paths.h"

namespace ky {

namespace {

// The keys of every section of the kind ("Kind" or "ID.Kind"), in file order.
std::vector<std::string> KeysOfKind(TInstallSystem& sys, const std::string& log, TLogSection kind) {
  std::vector<std::string> keys;
  const std::vector<std::string> sections = sys.IniSections(log);
  for (const auto& section : sections) {
    const size_t dot = section.rfind('.');
    const std::string kindName = dot == std::string::npos ? section : section.substr(dot + 1);
    if (LogSectionKind(kindName) != static_cast<int>(kind)) continue;
    const std::vector<std::string> list = sys.IniKeys(log, section);
    keys.insert(keys.end(), list.begin(), list.end());
  }
  return keys;
}

}  // namespace

void RemoveOldReferences(TPassContext& ctx) {
  const std::string log = ctx.Log.Path();
  if (log.empty()) return;
  TInstallChanges changes(ctx.Actions);
  // Every removal is recorded (never logged), so that a rollback gives it back.
  try {
    for (const auto& link : KeysOfKind(ctx.Actions.System(), log, TLogSection::Shortcuts)) {
      changes.DeleteFile(link, TkyFlags{TkyFlag::dont_log}, "");
      changes.DeleteFile(ChangeFileExt(link, ".pif"), TkyFlags{TkyFlag::dont_log}, "");
    }
    const std::vector<std::string> dirs = KeysOfKind(ctx.Actions.System(), log, TLogSection::CreateDirs);
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) changes.RemoveEmptyFolder(*it, "");
    static const std::string kUninstall = kUninstallKeyPath;
    const std::vector<std::string> keys = KeysOfKind(ctx.Actions.System(), log, TLogSection::CreateKeys);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
      if (it->size() > 4 && SameText(it->substr(4, kUninstall.size()), kUninstall)) changes.DeleteRegKey(*it, "");
  } catch (const std::exception&) {
    // An unreadable old log leaves the old references in place.
  }
}

}  // namespace ky
