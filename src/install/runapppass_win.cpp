/*
 * Walks the programs of a component for one moment of the run, recording those meant for the
 * uninstallation in the log and starting the others. Before each start the component ID and item
 * index go into the database, so that a run interrupted by a restart can go on with the next
 * program. RunAppsPass reads that mark at its beginning, and clears it once the resumed position
 * is found or a program has finished without a stop being asked for.
 */
#include "install/runapppass.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "install/installlog.h"
#include "install/passcommon.h"
#include "model/condition.h"
#include "model/database.h"
#include "model/item_classes.h"
#include "sys/filequery.h"
#include "sys/paths.h"
#include "sys/process.h"

namespace ky {

int32_t MomentNumber(TkyWhenStart when) {
  switch (when) {
    case TkyWhenStart::before_install: return 0;
    case TkyWhenStart::after_install: return 1;
    case TkyWhenStart::before_uninstall: return 2;
    case TkyWhenStart::after_uninstall: return 3;
    case TkyWhenStart::before_dialogs: return 4;
  }
  return 1;
}

namespace {

// The show code of the log records: 0 hidden, 1 normal, 2 maximised, 3 minimised.
int32_t ShowCode(TkyShowCmd show) {
  switch (show) {
    case scHide: return 0;
    case scMax: return 2;
    case scMin: return 3;
    case scNormal: break;
  }
  return 1;
}

TShowWindow ShowOf(TkyShowCmd show) {
  switch (show) {
    case scMin: return TShowWindow::MinNoActive;
    case scMax: return TShowWindow::Maximized;
    case scHide: return TShowWindow::Hidden;
    case scNormal: break;
  }
  return TShowWindow::Normal;
}

// The two uninstall moments never get here, because RunAppsPass records them and goes on before it
// asks for a state.
TkyInstallState StateOf(TkyWhenStart when) {
  switch (when) {
    case TkyWhenStart::before_install: return isRunAppBeforeInstall;
    case TkyWhenStart::before_dialogs: return isRunAppBeforeDialogs;
    default: return isRunAppAfterInstall;
  }
}

// Both fields go together: data left behind would make the next RunAppsPass believe it is
// resuming.
void ClearRunState(TkyMainDatabase* db) {
  db->InstallState = isUnknown;
  db->InstallStateData.clear();
}

}  // namespace

bool RunAppsPass(TPassContext& ctx, TkyComponent& component, TkyWhenStart when) {
  TkyMainDatabase* db = ctx.Db;
  int skipThrough = -1;  // a resumed run: the items that ran before the restart
  if (!db->InstallStateData.empty()) {
    const std::string& data = db->InstallStateData;
    // The data is the component ID, a comma and an index; the last comma is used, so the ID may
    // hold commas itself. "Main,2" passes over items 0 to 2 of "Main" and starts with item 3.
    const size_t comma = data.rfind(',');
    // Another component is named, so this one is passed over whole and the data is kept for the
    // one it names.
    if (!SameText(data.substr(0, comma == std::string::npos ? data.size() : comma), component.ID())) return true;
    skipThrough = comma == std::string::npos ? -1 : std::atoi(data.c_str() + comma + 1);
    if (skipThrough < 0) db->InstallStateData.clear();
  }
  TkyRunApps* items = component.RunApps.get();
  for (int i = 0; i < items->Count(); ++i) {
    if (i <= skipThrough) {
      // Cleared at the last item passed over, so that the following components run normally.
      if (i == skipThrough) db->InstallStateData.clear();
      continue;
    }
    auto& item = *items->ItemAs<TkyRunApp>(i);
    if (item.WhenStart != when || !CheckCondition(item)) continue;
    const std::string cmdLine = ExpandIn(component, item.CmdLine), args = ExpandIn(component, item.Arg),
                      folder = ExpandIn(component, item.WorkDir), msg = ExpandIn(component, item.Msg);
    TItemEvent event(ctx.Host, {kPassRunApps, cmdLine, args, folder, static_cast<int32_t>(item.ShowCmd), msg,
                                MomentNumber(when)});
    if (event.Vetoed()) continue;

    const bool wait = !item.Flags.Has(TkyFlag::dont_wait), check = item.Flags.Has(TkyFlag::check_exitcode);
    // Only recorded, with the wait and exit code choices as part of the log key; the saved run
    // state is not touched.
    if (when == TkyWhenStart::before_uninstall || when == TkyWhenStart::after_uninstall) {
      ctx.Log.LogRunApp(component.ID(),
                        when == TkyWhenStart::before_uninstall ? TLogSection::PreRunApp : TLogSection::RunApp,
                        RunAppLogKey(cmdLine, args, folder, ShowCode(item.ShowCmd), msg, wait, check));
      event.After();
      continue;
    }
    if (when != TkyWhenStart::before_dialogs) {
      ctx.Host.AddProgressUnit();
      ctx.Host.Progress("", msg);
    }
    db->InstallState = StateOf(when);
    // Set before the program starts, since the program itself may bring about the restart.
    db->InstallStateData = component.ID() + "," + std::to_string(i);
    const TShowWindow show = ShowOf(item.ShowCmd);
    if (!wait) {
      // There is no exit code to look at here, so check_exitcode has no effect together with
      // dont_wait.
      ShellOpen(ctx.Host.OwnerWindow(), cmdLine, args, folder, show);
    } else {
      const int32_t code = RunAndWait(ctx.Host.OwnerWindow(), cmdLine, args, show, folder);
      if (check && code != 0) {
        if (!ctx.Host.StopFlag()) ClearRunState(db);
        return false;
      }
    }
    // The state is left in place on purpose, and After is not sent for this program.
    if (ctx.Host.StopFlag()) return true;  // resumed after the restart with the next program
    ClearRunState(db);
    // The quotes and the closing backslash are taken off first, so that a quoted folder path is
    // recognised too.
    if (FolderExists(RemoveBackslash(Unquote(cmdLine))))
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    event.After();
  }
  return true;
}

bool RunAppsPassAll(TPassContext& ctx, TkyWhenStart when) {
  return ForEachComponent(ctx, [&](TkyComponent& c) { return RunAppsPass(ctx, c, when); });
}

}  // namespace ky
