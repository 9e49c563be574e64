/*
 * Creates or removes the shortcuts of a component, with every change to a link file going through
 * TInstallChanges. Each shortcut passes its condition, the dont_overwrite check and the plug-in
 * event before anything is changed. A link that cannot be created is reported and remembered in
 * the result, but does not stop the loop.
 */
#include "install/shortcutpass.h"

#include "install/changes.h"
#include "install/passcommon.h"
#include "model/condition.h"
#include "model/database.h"
#include "model/item_classes.h"
#include "sys/paths.h"

namespace ky {

bool ShortcutsPass(TPassContext& ctx, TkyComponent& component) {
  TkyShortcuts* items = component.Shortcuts.get();
  TInstallChanges changes(ctx.Actions);
  bool allSaved = true;
  for (int i = 0; i < items->Count(); ++i) {
    auto& item = *items->ItemAs<TkyShortcut>(i);
    // Counted before the condition is checked, so that shortcuts passed over move the progress on
    // as well.
    ctx.Host.AddProgressUnit();
    if (!CheckCondition(item)) {
      ctx.Host.Progress(ctx.Host.EngineString(7), "");
      continue;
    }
    auto expand = [&](TkyShortcut& s, std::string* out) {
      out[0] = ExpandIn(component, s.Name);
      out[1] = ExpandIn(component, s.CmdLine);
      out[2] = ExpandIn(component, s.Arg);
      out[3] = ExpandIn(component, s.WorkDir);
      out[4] = ExpandIn(component, s.IconFile);
      out[5] = ExpandIn(component, s.Description);
    };
    std::string t[6];  // name, command line, arguments, folder, icon file, description
    expand(item, t);
    std::string link = t[0] + ".lnk";
    // A link that is kept ends here, before the event, so plug-ins hear nothing of it.
    if (changes.FileExists(link) && item.Flags.Has(TkyFlag::dont_overwrite)) continue;
    ctx.Host.Progress(ctx.Host.EngineString(7), t[0]);
    TItemEvent event(ctx.Host, {kPassShortcuts, t[0], t[1], t[2], t[3], static_cast<int32_t>(item.ShowCmd), t[4],
                                item.Icon, item.Hotkey, t[5], static_cast<int32_t>(item.Action)});
    if (event.Vetoed()) continue;

    // Expanded a second time, so that values changed while the event was handled reach the link;
    // the link name has to follow.
    expand(item, t);
    link = t[0] + ".lnk";
    const bool log = !item.Flags.Has(TkyFlag::dont_log);
    if (item.Action != TkyInstallAction::add) {
      // The old link backed up and deleted; a rollback restores it. Never listed in the log.
      changes.DeleteFile(link, item.Flags | TkyFlags{TkyFlag::dont_log}, component.ID());
    } else {
      TShortcut shell;
      shell.LinkFile = link;
      shell.Path = t[1];
      shell.Arguments = t[2];
      shell.WorkingDirectory = t[3];
      shell.IconLocation = t[4];
      shell.IconIndex = item.Icon;
      shell.HotKey = static_cast<uint16_t>(item.Hotkey);
      // Not the numbering of the run-app log records: here 1 is minimised, 2 maximised, and 0
      // everything else, hidden included.
      shell.ShowCmd = item.ShowCmd == scMin ? 1 : item.ShowCmd == scMax ? 2 : 0;
      shell.Description = t[5];
      // The folder made, the old link backed up and deleted (never listed in the log), the
      // link saved and recorded.
      if (!changes.CreateShortcut(shell, item.Flags, log, component.ID())) {
        ctx.Host.Error("Error creating shortcut \"" + link + "\".");
        allSaved = false;
      }
    }
    // Sent after a failed link too; only vetoed or skipped shortcuts go without it.
    event.After();
  }
  return allSaved;
}

bool ShortcutsPassAll(TPassContext& ctx) {
  return ForEachComponent(ctx, [&](TkyComponent& c) { return ShortcutsPass(ctx, c); });
}

}  // namespace ky
