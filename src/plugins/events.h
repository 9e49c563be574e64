// The events the engine sends, each with its block and its Broadcast and DestroyParams flags,
// the messages it sends by name, the item blocks of the installation and uninstallation
// passes, and the progress event's rule. All of them go through the host they are given.
#pragma once

#include <cstdint>
#include <string>

namespace ky {

class TPluginHost;
class TkyMessageParamsBlocks;
class TkyFeature;
class TkyInstallType;

// Run events. The answers mean what the event table says (0: not handled).
void SendStart(TPluginHost& host);                                  // EV_START, Broadcast
void SendFinish(TPluginHost& host, bool succeeded);                   // EV_FINISH
int32_t SendShowDialogs(TPluginHost& host, bool afterInstall);        // EV_SHOWDIALOGS
void SendLanguageChanged(TPluginHost& host, const std::string& languageID);  // EV_LANGUAGECHANGED, Broadcast
int32_t SendBeforeInstall(TPluginHost& host);                       // EV_BEFOREINSTALL
void SendAfterInstall(TPluginHost& host);                           // EV_AFTERINSTALL, Broadcast
int32_t SendBeforeProcessItems(TPluginHost& host, int32_t group);     // EV_BEFOREPROCESSITEMS
void SendAfterProcessItems(TPluginHost& host, int32_t group);         // EV_AFTERPROCESSITEMS, Broadcast
int32_t SendFileVersionConflict(TPluginHost& host, const std::string& targetPath);  // EV_FILEVERSIONCONFLICT
int32_t SendCheckLaunchConditions(TPluginHost& host);               // EV_CHECKLAUNCHCONDITIONS
void SendQueryReboot(TPluginHost& host);                            // EV_QUERYREBOOT
int32_t SendRollback(TPluginHost& host);                            // EV_ROLLBACK, Broadcast
int32_t SendBeforeComponentUninstall(TPluginHost& host, const std::string& componentID);  // EV_BEFORECMPUNINSTALL
void SendAfterComponentUninstall(TPluginHost& host, const std::string& componentID);      // EV_AFTERCMPUNINSTALL
int32_t SendSelectInstallMode(TPluginHost& host);                   // EV_SELECTINSTALLMODE, Broadcast
int32_t SendCheckGlobalConditions(TPluginHost& host);               // EV_CHECKGLOBALCONDITIONS

// EV_GETPACKAGE: asks the plug-ins where the package file is. True when one answered exactly
// 1; `folder` is then result value 0 with a trailing backslash. Otherwise Abort() was called.
bool AskForPackage(TPluginHost& host, const std::string& fileName, std::string& folder);

// EV_FUNCTIONREGISTERED for every function of the evaluator's table, in table order.
void AnnounceFunctions(TPluginHost& host);

// The database hooks: EV_FEATURESTATECHANGED (then Enabled2 := state is 1) and
// EV_INSTALLTYPECHANGED. Attach connects them.
bool FeatureStateChanged(TPluginHost& host, TkyFeature& feature);
void InstallTypeChanged(TPluginHost& host, TkyInstallType& type);

// Sent by name: a status text (with 750 and an empty text) and its removal.
void ShowStatusText(TPluginHost& host, const std::string& text);
void HideStatusText(TPluginHost& host);

// Item groups of EV_BEFOREPROCESSITEMS / EV_AFTERPROCESSITEMS and the first value of every item
// block.
inline constexpr int32_t igFiles = 0, igRegistry = 1, igIni = 2, igShortcuts = 3, igComServers = 4, igFonts = 5,
                          igRunApps = 6;
// Action of installation item blocks; When of program blocks.
inline constexpr int32_t kItemAdd = 0, kItemRemove = 1;
inline constexpr int32_t kRunBeforeInstall = 0, kRunAfterInstall = 1, kRunBeforeUninstall = 2,
                          kRunAfterUninstall = 3, kRunBeforeDialogs = 4;

// Item blocks of the installation pass (strings already substituted by the caller), made in
// the host's blocks (host.Blocks()).
int32_t FileItemBlock(TkyMessageParamsBlocks& store, const std::string& targetPath, int32_t size, int32_t dosDateTime, int32_t attributes,
                      int32_t action);
int32_t RegistryItemBlock(TkyMessageParamsBlocks& store, const std::string& key, const std::string& param, const std::string& value,
                          int32_t paramType, int32_t action);
int32_t IniItemBlock(TkyMessageParamsBlocks& store, const std::string& file, const std::string& section, const std::string& param,
                     const std::string& value, int32_t action);
int32_t ShortcutItemBlock(TkyMessageParamsBlocks& store, const std::string& name, const std::string& cmdline, const std::string& arg,
                          const std::string& workdir, int32_t showCmd, const std::string& iconFile, int32_t icon,
                          int32_t hotkey, const std::string& description, int32_t action);
int32_t ComServerItemBlock(TkyMessageParamsBlocks& store, const std::string& path);
int32_t FontItemBlock(TkyMessageParamsBlocks& store, const std::string& path);
int32_t RunAppItemBlock(TkyMessageParamsBlocks& store, const std::string& cmdline, const std::string& arg, const std::string& workdir,
                        int32_t showCmd, const std::string& msg, int32_t when);

// Item blocks of the uninstallation pass.
int32_t UninstallFileItemBlock(TkyMessageParamsBlocks& store, const std::string& fileName, int32_t size, double timeStamp, int32_t attributes,
                               const std::string& componentID);
int32_t UninstallRegistryItemBlock(TkyMessageParamsBlocks& store, const std::string& key, const std::string& valueName, const std::string& value,
                                   int32_t windowsValueType, const std::string& componentID);
int32_t UninstallIniItemBlock(TkyMessageParamsBlocks& store, const std::string& file, const std::string& section, const std::string& entry,
                              const std::string& oldValue, const std::string& componentID);
int32_t UninstallComServerItemBlock(TkyMessageParamsBlocks& store, const std::string& path, const std::string& componentID);
int32_t UninstallFontItemBlock(TkyMessageParamsBlocks& store, const std::string& path, const std::string& componentID);
int32_t UninstallRunAppItemBlock(TkyMessageParamsBlocks& store, const std::string& cmdline, const std::string& arg, const std::string& workdir,
                                 int32_t showCmd, const std::string& msg, const std::string& componentID);
// ParamType of an uninstallation registry block from the stored Windows value type.
int32_t ParamTypeOfValueType(int32_t windowsValueType);

// The item events. Installation items other than files to copy: Before without flags, After
// with Broadcast on the same block, which the caller destroys. Files to copy: Before destroys
// its block, After gets a new one (Broadcast, destroyed). Uninstallation: both destroy theirs.
int32_t SendBeforeItem(TPluginHost& host, int32_t block, bool destroyParams);
void SendAfterItem(TPluginHost& host, int32_t block, bool broadcast, bool destroyParams);

// EV_INSTALLPROGRESS, sent only when the percentage or one of the texts differs from the last
// one sent. The percentage is done * 100 / total rounded to the nearest, halves to even; 0 when
// total is 0.
class TProgressEvents {
public:
  explicit TProgressEvents(TPluginHost& host) : host_(host) {}
  static int32_t Percentage(uint64_t done, uint64_t total);
  // True when the event was sent.
  bool Report(const std::string& what, const std::string& item, uint64_t done, uint64_t total);
  void Reset() { sent_ = false; }

private:
  TPluginHost& host_;
  bool sent_ = false;
  std::string what_, item_;
  int32_t percent_ = 0;
};

}  // namespace ky
