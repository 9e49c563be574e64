/*
 * Sends the engine's events to the plug-ins and builds the blocks that describe single items. Most
 * senders pack their arguments with BuildBlock and pass the block on with the destroy flag set, so
 * they keep no handle. The item builders only return a handle: the caller passes it to
 * SendBeforeItem and SendAfterItem and decides with which call the block goes. TProgressEvents
 * remembers the last progress sent and holds back repeats.
 */
#include "plugins/events.h"

#include "expr/ky_evaluator.h"
#include "model/database.h"
#include "plugins/buildblock.h"
#include "plugins/host.h"

namespace ky {

namespace {

// Send(event, params, result 0, broadcast, destroy) from the engine.
int32_t Event(TPluginHost& host, int32_t event, int32_t params, bool broadcast, bool destroy) {
  // SendEvent takes destroy before broadcast, the reverse of this helper. Both are bool, so a swap
  // would compile without complaint.
  return host.SendEvent(event, params, 0, destroy, broadcast);
}

}  // namespace

// Events without arguments pass 0 as the params block, so there is nothing to destroy afterwards.
void SendStart(TPluginHost& host) { Event(host, EV_START, 0, true, false); }
void SendFinish(TPluginHost& host, bool succeeded) { Event(host, EV_FINISH, BuildBlock(host.Blocks(), {succeeded}), true, true); }
// The answer is returned to the caller and the event is not broadcast, as with most events here
// that ask something.
int32_t SendShowDialogs(TPluginHost& host, bool afterInstall) { return Event(host, EV_SHOWDIALOGS, BuildBlock(host.Blocks(), {afterInstall}), false, true); }
void SendLanguageChanged(TPluginHost& host, const std::string& languageID) {
  Event(host, EV_LANGUAGECHANGED, BuildBlock(host.Blocks(), {languageID}), true, true);
}
int32_t SendBeforeInstall(TPluginHost& host) { return Event(host, EV_BEFOREINSTALL, 0, false, false); }
void SendAfterInstall(TPluginHost& host) { Event(host, EV_AFTERINSTALL, 0, true, false); }
int32_t SendBeforeProcessItems(TPluginHost& host, int32_t group) { return Event(host, EV_BEFOREPROCESSITEMS, BuildBlock(host.Blocks(), {group}), false, true); }
void SendAfterProcessItems(TPluginHost& host, int32_t group) { Event(host, EV_AFTERPROCESSITEMS, BuildBlock(host.Blocks(), {group}), true, true); }
int32_t SendFileVersionConflict(TPluginHost& host, const std::string& targetPath) {
  return Event(host, EV_FILEVERSIONCONFLICT, BuildBlock(host.Blocks(), {targetPath}), false, true);
}
int32_t SendCheckLaunchConditions(TPluginHost& host) { return Event(host, EV_CHECKLAUNCHCONDITIONS, 0, false, false); }
void SendQueryReboot(TPluginHost& host) { Event(host, EV_QUERYREBOOT, 0, false, false); }
int32_t SendRollback(TPluginHost& host) { return Event(host, EV_ROLLBACK, 0, true, true); }
int32_t SendBeforeComponentUninstall(TPluginHost& host, const std::string& componentID) {
  return Event(host, EV_BEFORECMPUNINSTALL, BuildBlock(host.Blocks(), {componentID}), false, true);
}
void SendAfterComponentUninstall(TPluginHost& host, const std::string& componentID) {
  Event(host, EV_AFTERCMPUNINSTALL, BuildBlock(host.Blocks(), {componentID}), false, true);
}
// Broadcast although its answer is used, unlike SendBeforeInstall.
int32_t SendSelectInstallMode(TPluginHost& host) { return Event(host, EV_SELECTINSTALLMODE, 0, true, false); }
int32_t SendCheckGlobalConditions(TPluginHost& host) { return Event(host, EV_CHECKGLOBALCONDITIONS, 0, false, false); }

// folder goes out as the current folder and is replaced only when the answer is 1. Any other
// answer leaves it unchanged and aborts the installation.
bool AskForPackage(TPluginHost& host, const std::string& fileName, std::string& folder) {
  TkyMessageParamsBlocks& store = host.Blocks();
  int32_t result = store.CreateBlock();
  // Calls the host directly because the Event helper has no place for a result block. The params
  // go with the event, while the result block stays ours until it is destroyed below.
  int32_t answer = host.SendEvent(EV_GETPACKAGE, BuildBlock(host.Blocks(), {fileName, folder}), result, true, false);
  bool found = answer == 1;
  if (found) {
    folder = store.GetStr(result, 0);
    // A folder "D:\Disk2" becomes "D:\Disk2\". The empty test has to come first, since back() must
    // not be called on an empty string.
    if (folder.empty() || folder.back() != '\\') folder += '\\';
  }
  // The folder has been copied out by now; the block is destroyed on both paths, before a possible
  // abort.
  store.DestroyBlock(result);
  if (!found) host.Abort();
  return found;
}

void AnnounceFunctions(TPluginHost& host) {
  TkyMainDatabase* database = host.Database();
  TkyEvaluator* evaluator = database ? database->Evaluator() : nullptr;
  if (!evaluator) return;
  // By index: a plug-in may register a function while it is told about another one.
  for (size_t i = 0; i < evaluator->Functions.Count(); ++i) {
    // The reference is used only to build the block, before the event goes out. Using f after the
    // event would be wrong, as a registration may have moved the list's elements.
    const TztFunction& f = evaluator->Functions[i];
    Event(host, EV_FUNCTIONREGISTERED, BuildBlock(host.Blocks(), {f.Name, f.ParamCount}), true, true);
  }
}

bool FeatureStateChanged(TPluginHost& host, TkyFeature& feature) {
  // The same numbers as FeatureState in commands.cpp, which answers plug-ins that ask; the two
  // have to agree.
  int32_t state = feature.Enabled ? (feature.Partial ? 2 : 1) : 0;
  Event(host, EV_FEATURESTATECHANGED, BuildBlock(host.Blocks(), {feature.ID, state}), true, true);
  // Only a fully enabled feature counts: a partial one, state 2, sets this to false. The state was
  // taken before the event, so a change made by a plug-in meanwhile does not show here.
  feature.Enabled2 = state == 1;
  return feature.Enabled2;
}

void InstallTypeChanged(TPluginHost& host, TkyInstallType& type) { Event(host, EV_INSTALLTYPECHANGED, BuildBlock(host.Blocks(), {type.ID}), true, true); }

// Addressed by message name, not by an EV_ number like the events above.
void ShowStatusText(TPluginHost& host, const std::string& text) {
  host.SendNamed("CM_SHOWSTATUSTEXT", BuildBlock(host.Blocks(), {text, 750, ""}), 0, true, false);
}
void HideStatusText(TPluginHost& host) { host.SendNamed("CM_HIDESTATUSTEXT", 0, 0, true, false); }

// An item block starts with its group constant, which tells the receiver how to read the rest.
// Here that is 0 group, 1 path, 2 size, 3 date-time, 4 attributes, 5 action; the order is the
// layout plug-ins rely on.
int32_t FileItemBlock(TkyMessageParamsBlocks& store, const std::string& targetPath, int32_t size, int32_t dosDateTime, int32_t attributes,
                      int32_t action) {
  return BuildBlock(store, {igFiles, targetPath, size, dosDateTime, attributes, action});
}
int32_t RegistryItemBlock(TkyMessageParamsBlocks& store, const std::string& key, const std::string& param, const std::string& value,
                          int32_t paramType, int32_t action) {
  return BuildBlock(store, {igRegistry, key, param, value, paramType, action});
}
int32_t IniItemBlock(TkyMessageParamsBlocks& store, const std::string& file, const std::string& section, const std::string& param,
                     const std::string& value, int32_t action) {
  return BuildBlock(store, {igIni, file, section, param, value, action});
}
int32_t ShortcutItemBlock(TkyMessageParamsBlocks& store, const std::string& name, const std::string& cmdline, const std::string& arg,
                          const std::string& workdir, int32_t showCmd, const std::string& iconFile, int32_t icon,
                          int32_t hotkey, const std::string& description, int32_t action) {
  return BuildBlock(store, {igShortcuts, name, cmdline, arg, workdir, showCmd, iconFile, icon, hotkey, description, action});
}
// Takes no action from the caller: index 2 is fixed at 0, where UninstallComServerItemBlock puts
// 1.
int32_t ComServerItemBlock(TkyMessageParamsBlocks& store, const std::string& path) { return BuildBlock(store, {igComServers, path, 0}); }
int32_t FontItemBlock(TkyMessageParamsBlocks& store, const std::string& path) { return BuildBlock(store, {igFonts, path, 0}); }
int32_t RunAppItemBlock(TkyMessageParamsBlocks& store, const std::string& cmdline, const std::string& arg, const std::string& workdir,
                        int32_t showCmd, const std::string& msg, int32_t when) {
  return BuildBlock(store, {igRunApps, cmdline, arg, workdir, showCmd, msg, when});
}

// Follows FileItemBlock with the action fixed at 1 and the component ID added at the end. The time
// stamp is a double, so index 3 holds text such as "45000.25" with the current decimal separator,
// where the install block holds an integer.
int32_t UninstallFileItemBlock(TkyMessageParamsBlocks& store, const std::string& fileName, int32_t size, double timeStamp, int32_t attributes,
                               const std::string& componentID) {
  return BuildBlock(store, {igFiles, fileName, size, timeStamp, attributes, 1, componentID});
}
// Parameter types have their own numbering, so a Windows type must pass through here first: 4
// becomes 1 and 7 becomes 3. A type without a case keeps its number, as 11 does.
int32_t ParamTypeOfValueType(int32_t windowsValueType) {
  switch (windowsValueType) {
    case 1: return 0;  // string
    case 4: return 1;  // 32-bit number
    case 3: return 2;  // binary
    case 7: return 3;  // multi-string
    default: return windowsValueType;
  }
}
int32_t UninstallRegistryItemBlock(TkyMessageParamsBlocks& store, const std::string& key, const std::string& valueName, const std::string& value,
                                   int32_t windowsValueType, const std::string& componentID) {
  return BuildBlock(store, {igRegistry, key, valueName, value, ParamTypeOfValueType(windowsValueType), 1, componentID});
}
int32_t UninstallIniItemBlock(TkyMessageParamsBlocks& store, const std::string& file, const std::string& section, const std::string& entry,
                              const std::string& oldValue, const std::string& componentID) {
  return BuildBlock(store, {igIni, file, section, entry, oldValue, 1, componentID});
}
int32_t UninstallComServerItemBlock(TkyMessageParamsBlocks& store, const std::string& path, const std::string& componentID) {
  return BuildBlock(store, {igComServers, path, 1, componentID});
}
int32_t UninstallFontItemBlock(TkyMessageParamsBlocks& store, const std::string& path, const std::string& componentID) {
  return BuildBlock(store, {igFonts, path, 1, componentID});
}
// Index 6 is fixed at 2, in the place where RunAppItemBlock carries when; the component ID follows
// it.
int32_t UninstallRunAppItemBlock(TkyMessageParamsBlocks& store, const std::string& cmdline, const std::string& arg, const std::string& workdir,
                                 int32_t showCmd, const std::string& msg, const std::string& componentID) {
  return BuildBlock(store, {igRunApps, cmdline, arg, workdir, showCmd, msg, 2, componentID});
}

// With destroyParams false the block stays alive, so the same handle can go to SendAfterItem.
int32_t SendBeforeItem(TPluginHost& host, int32_t block, bool destroyParams) {
  return Event(host, EV_BEFOREPROCESSITEM, block, false, destroyParams);
}
void SendAfterItem(TPluginHost& host, int32_t block, bool broadcast, bool destroyParams) {
  Event(host, EV_AFTERPROCESSITEM, block, broadcast, destroyParams);
}

int32_t TProgressEvents::Percentage(uint64_t done, uint64_t total) {
  // Also keeps the divisions below from dividing by zero.
  if (total == 0) return 0;
  // done * 100 / total, rounded half to even; done * 100 fits for any size a setup copies.
  uint64_t scaled = done * 100;
  uint64_t q = scaled / total, r = scaled % total;
  // Comparing r with total - r avoids doubling r, which could overflow. Of 200, 1 done gives q 0
  // and r 100, an exact half with q even, so 0 stays; 3 done gives q 1 and r 100, and the odd q
  // goes up to 2.
  if (r > total - r || (r == total - r && (q & 1))) ++q;
  return static_cast<int32_t>(q);
}

// Returns whether an event was sent. Of 1000 bytes, 501 and then 504 done both round to 50, so the
// second report for the same item is dropped.
bool TProgressEvents::Report(const std::string& what, const std::string& item, uint64_t done, uint64_t total) {
  int32_t percent = Percentage(done, total);
  // sent_ lets the first report through even if its values equal the initial ones.
  if (sent_ && percent == percent_ && what == what_ && item == item_) return false;
  // Stored before the event goes out, so an equal report made while it is being handled is held
  // back too.
  sent_ = true;
  what_ = what;
  item_ = item;
  percent_ = percent;
  Event(host_, EV_INSTALLPROGRESS, BuildBlock(host_.Blocks(), {what, item, percent}), true, true);
  return true;
}

}  // namespace ky
