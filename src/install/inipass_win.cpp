#include "install/inipass.h"

#include <chrono>
#include <exception>

#include "install/changes.h"
#include "install/installlog.h"
#include "install/passcommon.h"
#include "model/condition.h"
#include "model/database.h"
#include "model/item_classes.h"
#include "sys/paths.h"

namespace ky {

namespace {

// A default no entry holds: the current time as text.
std::string Sentinel() {
  return "\x01" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "\x01";
}

// The entry's text before the change: true when the entry existed.
bool ReadOld(const TInstallChanges& changes, const std::string& file, const std::string& section, const std::string& param, std::string& old) {
  const std::string sentinel = Sentinel();
  try {
    old = changes.IniRead(file, section, param, sentinel);
  } catch (const std::exception&) {
    old = sentinel;  // an unreadable file has no entry
  }
  if (old != sentinel) return true;
  old.clear();
  return false;
}

}  // namespace

bool AddIniPass(TPassContext& ctx, TkyComponent& component) {
  TkyIniFiles* items = component.IniFiles.get();
  TInstallChanges changes(ctx.Actions);
  bool ok = true;
  for (int i = 0; ok && i < items->Count(); ++i) {
    auto& item = *items->ItemAs<TkyIni>(i);
    ctx.Host.AddProgressUnit();
    if (!CheckCondition(item)) {
      ctx.Host.Progress(ctx.Host.EngineString(6), "");
      continue;
    }
    std::string file = ExpandIn(component, item.IniFile), section = ExpandIn(component, item.Section),
                param = ExpandIn(component, item.Param), value = ExpandIn(component, item.Value);
    ctx.Host.Progress(ctx.Host.EngineString(6), file);
    TItemEvent event(ctx.Host, {kPassIni, file, section, param, value, static_cast<int32_t>(item.Action)});
    if (event.Vetoed()) continue;

    file = ExpandIn(component, item.IniFile);
    section = ExpandIn(component, item.Section);
    param = ExpandIn(component, item.Param);
    value = ExpandIn(component, item.Value);
    if (item.Action == TkyInstallAction::remove) {
      try {
        changes.DeleteIniEntry(file, section, param, component.ID());  // not logged
      } catch (const std::exception&) {
      }
      event.After();
      continue;
    }
    std::string old;
    const bool entryExisted = ReadOld(changes, file, section, param, old);
    if (entryExisted && item.Flags.Has(TkyFlag::dont_overwrite)) continue;
    // The file's folder made (and recorded) here, not by the INI layer behind the records.
    const std::string folder = ExtractFilePath(file);
    if (!folder.empty()) changes.CreateFolder(folder, !item.Flags.Has(TkyFlag::dont_log), component.ID());
    // Entries written into the install log itself are not recorded.
    if (SameText(file, ctx.Log.Path())) item.Flags.Include(TkyFlag::dont_log);
    bool written = false;
    try {
      // The old file backed up for a rollback; a file this run creates is listed for removal.
      written = changes.WriteIniEntry(file, section, param, value, old, !item.Flags.Has(TkyFlag::dont_log),
                                      component.ID());
    } catch (const std::exception&) {
    }
    if (!written) {
      ctx.Host.Error("Error changing ini-file \"" + file + "\".");
      ok = false;
      break;
    }
    event.After();
  }
  try {
    changes.WriteOutIniFiles();  // the files on disk hold every change
  } catch (const std::exception&) {
  }
  return ok;
}

bool AddIniPassAll(TPassContext& ctx) {
  return ForEachComponent(ctx, [&](TkyComponent& c) { return AddIniPass(ctx, c); });
}

}  // namespace ky
