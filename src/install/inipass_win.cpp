#include "install/inipass.h"

#include <chrono>
#include <exception>

#include "install/installactions.h"
#include "install/installlog.h"
#include "install/passcommon.h"
#include "model/condition.h"
#include "model/database.h"
#include "model/item_classes.h"
#include "sys/fileutils.h"
#include "install/installsystem.h"
#include "sys/paths.h"

namespace ky {

namespace {

// A default no entry holds: the current time as text.
std::string Sentinel() {
  return "\x01" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "\x01";
}

// The entry's text before the change: true when the entry existed.
bool ReadOld(TInstallSystem& sys, const std::string& file, const std::string& section, const std::string& param,
             std::string& old) {
  const std::string sentinel = Sentinel();
  try {
    old = sys.IniRead(file, section, param, sentinel);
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
        ctx.Actions.System().IniDeleteKey(file, section, param);  // not recorded
      } catch (const std::exception&) {
      }
      event.After();
      continue;
    }
    const bool fileExisted = FileExists(file);
    std::string old;
    const bool entryExisted = ReadOld(ctx.Actions.System(), file, section, param, old);
    if (entryExisted && item.Flags.Has(TkyFlag::dont_overwrite)) continue;
    // The file's folder made (and recorded) here, not by the INI layer behind the records.
    const std::string folder = ExtractFilePath(file);
    if (!folder.empty()) ctx.Actions.ForceFolders(folder, !item.Flags.Has(TkyFlag::dont_log), component.ID());
    if (!ctx.Actions.FindFileAction(file)) {
      // The old file backed up for a rollback; a file this run creates is listed for removal.
      TkyFlags flags;
      if (fileExisted || item.Flags.Has(TkyFlag::dont_log)) flags.Include(TkyFlag::dont_log);
      ctx.Actions.AddFileAction(file, flags, component.ID(), false);
    }
    // Entries written into the install log itself are not recorded.
    if (SameText(file, ctx.Log.Path())) item.Flags.Include(TkyFlag::dont_log);
    ctx.Actions.AddIniAction(file, section, param, old, !item.Flags.Has(TkyFlag::dont_log), component.ID());
    bool written = false;
    try {
      written = ctx.Actions.System().IniWrite(file, section, param, value, false);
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
    ctx.Actions.System().IniReleaseAll();  // the files on disk hold every change
  } catch (const std::exception&) {
  }
  return ok;
}

bool AddIniPassAll(TPassContext& ctx) {
  return ForEachComponent(ctx, [&](TkyComponent& c) { return AddIniPass(ctx, c); });
}

}  // namespace ky
