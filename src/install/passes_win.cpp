/*
 * Connects the item passes to an installation run. ItemPasses returns a set of callables that take
 * the run; each call builds a TInstallRunHost and a TPassContext on the stack and hands the
 * context to the pass. The host forwards to the run's events, progress, texts and stop flag, so
 * that a pass need not know the run itself. Database, actions and log are shared through the run,
 * which must have its actions and log in place before a pass is called.
 */
#include "install/passes.h"

#include "install/envpass.h"
#include "install/inipass.h"
#include "install/installrun.h"
#include "install/oldrefs.h"
#include "install/product.h"
#include "install/regpass.h"
#include "install/runapppass.h"
#include "install/shortcutpass.h"
#include "model/access.h"
#include "model/database.h"
#include "sys/paths.h"
#include "sys/sysinfo.h"

namespace ky {

int32_t TInstallRunHost::BeforeItems(int32_t group) { return run_.Events.BeforeProcessItems(group); }
void TInstallRunHost::AfterItems(int32_t group) { run_.Events.AfterProcessItems(group); }
int32_t TInstallRunHost::NewItemBlock(const TItemValues& values) { return run_.Events.NewItemBlock(values); }
int32_t TInstallRunHost::BeforeItem(int32_t block) { return run_.Events.BeforeItemBlock(block); }
void TInstallRunHost::AfterItem(int32_t block) { run_.Events.AfterItemBlock(block); }
void TInstallRunHost::FreeItemBlock(int32_t block) { run_.Events.FreeItemBlock(block); }
void TInstallRunHost::AddProgressUnit() { run_.AddDone(run_.Progress.Unit); }
void TInstallRunHost::Progress(const std::string& what, const std::string& item) { run_.ReportProgress(what, item); }
void TInstallRunHost::ShowStatus(const std::string& text) { run_.Events.ShowStatus(text); }
void TInstallRunHost::HideStatus() { run_.Events.HideStatus(); }
std::string TInstallRunHost::EngineString(int n) { return run_.String(n); }
void TInstallRunHost::Error(const std::string& text) { run_.Events.ErrorWithCaption(text); }
// The callback may be unset; the owner is then null.
void* TInstallRunHost::OwnerWindow() { return run_.Events.OwnerWindow ? run_.Events.OwnerWindow() : nullptr; }
bool TInstallRunHost::StopFlag() { return run_.Stopped(); }

namespace {

// A pass over the run with its own host.
template <class Pass>
auto WithContext(Pass pass) {
  // The pass is captured by value because the returned callable outlives WithContext. Further
  // arguments of the call are passed on after the context.
  return [pass](TInstallRun& run, auto... args) {
    TInstallRunHost host(run);
    TPassContext ctx{run.Db, *run.Actions, *run.Log, host};
    return pass(ctx, args...);
  };
}

}  // namespace

TInstallationPasses ItemPasses(TkySilentSettings& silent) {
  TInstallationPasses p;
  p.RunAppsPass = [](TInstallRun& run, TkyWhenStart when) {
    TInstallRunHost host(run);
    TPassContext ctx{run.Db, *run.Actions, *run.Log, host};
    return RunAppsPassAll(ctx, when);
  };
  p.AddRegPass = WithContext([](TPassContext& ctx) { return AddRegPassAll(ctx); });
  p.AddIniPass = WithContext([](TPassContext& ctx) { return AddIniPassAll(ctx); });
  p.ShortcutsPass = WithContext([](TPassContext& ctx) { return ShortcutsPassAll(ctx); });
  p.EnvVarsPass = WithContext([](TPassContext& ctx) { return EnvVarsPass(ctx); });
  p.RemoveOldReferences = [](TInstallRun& run) {
    TInstallRunHost host(run);
    TPassContext ctx{run.Db, *run.Actions, *run.Log, host};
    RemoveOldReferences(ctx);
  };
  p.InstallUninstaller = [](TInstallRun& run, const std::string& uninstallFolder) {
    TInstallRunHost host(run);
    TPassContext ctx{run.Db, *run.Actions, *run.Log, host};
    // The file names are appended as they are, so both folders need their trailing backslash.
    return InstallUninstaller(ctx, run.WorkFolder + "Resume.exe", uninstallFolder + "Uninstall.exe");
  };
  // The settings are captured by reference: the object must live as long as the returned passes.
  p.RegisterProduct = [&silent](TInstallRun& run) {
    TInstallRunHost host(run);
    TPassContext ctx{run.Db, *run.Actions, *run.Log, host};
    TProductPaths paths;
    paths.UninstallFolder = NormalPath(GetVariable(run.Db, "UninstallPath", "%InstallPath%"));
    paths.SetupFile = run.SetupFile;
    paths.MajorVersion = GetSystemInfo().major;
    RegisterProduct(ctx, silent, paths);
    // The pass gives true whatever became of the registry writes; the key that RegisterProduct
    // returns is not used here.
    return true;
  };
  return p;
}

}  // namespace ky
