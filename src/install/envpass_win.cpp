/*
 * Writes the project's environment variables into the persistent environment, first those of the
 * main database, then each package's. SetVariables handles one list and raises a shared counter
 * for each variable set; EnvVarsPass uses that count to decide whether a restart or an
 * announcement is needed at all.
 */
#include "install/envpass.h"

#include "expr/substitute.h"
#include "install/changes.h"
#include "install/pathlist.h"
#include "model/access.h"
#include "model/condition.h"
#include "model/database.h"
#include "model/variable.h"
#include "sys/fileinfo.h"
#include "sys/sysinfo.h"

namespace ky {

namespace {

// The variables of one list; counts those set.
bool SetVariables(TPassContext& ctx, TInstallChanges& changes, TXMLObject* scope, TkyVariables& list, int& set) {
  const bool win9x = IsWin9x();
  const TShortNameOf shortName = [](const std::string& p) { return ShortFileName(p); };
  for (int i = 0; i < list.Count(); ++i) {
    TkyVariable& v = *list.Item(i);
    if (v.VarType != vtEnvVar || !CheckCondition(v)) continue;
    const std::string name = ParseTextDefault(AsContext(scope), 0, v.Name);
    std::string value = ParseTextDefault(AsContext(scope), 0, v.Value);
    const bool system = v.Flags.Has(TkyFlag::sys_envvar), addPath = v.Flags.Has(TkyFlag::add_path);
    const std::string old = changes.EnvVar(name, system);
    // An existing but empty variable counts as missing here and is written.
    if (v.Flags.Has(TkyFlag::dont_overwrite) && !old.empty()) continue;
    std::string newValue = value;
    if (addPath) {
      // From here value holds just the new pieces, which go into the record, while newValue is the
      // whole list to store. With "C:\A" stored and "C:\A;C:\B" wanted, value becomes "C:\B".
      value = AddedPathPieces(old, value, win9x, shortName);
      if (value.empty()) continue;
      std::string joined = old;
      // The separator is added only where the old list lacks one, so no empty piece arises at the
      // joint.
      if (!joined.empty() && joined.back() != ';') joined += ';';
      newValue = NormalizePathList(joined + value, false, shortName);
    }
    if (changes.SetEnvVar(name, newValue, value, old, addPath, system, !v.Flags.Has(TkyFlag::dont_log)))
      ++set;
    else
      ctx.Host.Error("Error setting environment variable \"" + name + "\".");
  }
  return true;
}

}  // namespace

bool EnvVarsPass(TPassContext& ctx) {
  TkyMainDatabase* db = ctx.Db;
  TInstallChanges changes(ctx.Actions);
  int set = 0;
  bool ok = SetVariables(ctx, changes, db, *db->Variables, set);
  for (int i = 0; ok && i < db->Packages->Count(); ++i) {
    TkyPackage* p = db->Packages->Item(i);
    ok = SetVariables(ctx, changes, p, *p->Variables, set);
  }
  if (set > 0) {
    if (IsWin9x())
      SetVariable(db, "Reboot", "1");
    else
      changes.AnnounceEnvironmentChange();
  }
  return ok;
}

}  // namespace ky
