// What the installation passes of registry values, INI entries, shortcuts, environment
// variables and programs need beyond the system and the install records: the plug-in events,
// the progress, the engine's texts and the run's flags. The driver connects the plug-in host;
// tests give their own.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ky {

class TInstallActions;
class TInstallLog;
class TkyMainDatabase;

// The values of an item's parameter block, in block order.
using TItemValue = std::variant<std::string, int32_t>;
using TItemValues = std::vector<TItemValue>;

// Item groups of EV_BEFOREPROCESSITEMS / EV_AFTERPROCESSITEMS and the first value of item blocks.
inline constexpr int32_t kPassFiles = 0, kPassRegistry = 1, kPassIni = 2, kPassShortcuts = 3, kPassServers = 4,
                         kPassFonts = 5, kPassRunApps = 6;

class TPassHost {
public:
  virtual ~TPassHost() = default;

  // EV_BEFOREPROCESSITEMS with the group (non-zero: the pass is skipped) and
  // EV_AFTERPROCESSITEMS (Broadcast).
  virtual int32_t BeforeItems(int32_t group) = 0;
  virtual void AfterItems(int32_t group) = 0;
  // An item's block: created, EV_BEFOREPROCESSITEM sent on it (non-zero: the item is skipped),
  // EV_AFTERPROCESSITEM sent on the same block (Broadcast), and freed.
  virtual int32_t NewItemBlock(const TItemValues& values) = 0;
  virtual int32_t BeforeItem(int32_t block) = 0;
  virtual void AfterItem(int32_t block) = 0;
  virtual void FreeItemBlock(int32_t block) = 0;

  // The progress: one unit more done, and EV_INSTALLPROGRESS with an action and an item text.
  virtual void AddProgressUnit() = 0;
  virtual void Progress(const std::string& what, const std::string& item) = 0;
  // The status text shown while a long step runs, and its removal.
  virtual void ShowStatus(const std::string& text) = 0;
  virtual void HideStatus() = 0;

  // The engine's text Strings.n of the project's language.
  virtual std::string EngineString(int n) = 0;
  // A message box with the caption "Error".
  virtual void Error(const std::string& text) = 0;
  // The owner of programs opened through the shell (the engine's main window).
  virtual void* OwnerWindow() = 0;
  // The run was suspended for a restart (the loops end after the current component).
  virtual bool StopFlag() = 0;
};

// What every pass works with.
struct TPassContext {
  TkyMainDatabase* Db;
  TInstallActions& Actions;
  TInstallLog& Log;
  TPassHost& Host;
};

// One item's events: the block made and EV_BEFOREPROCESSITEM sent at construction, the block
// freed at destruction; After sends EV_AFTERPROCESSITEM on it.
class TItemEvent {
public:
  TItemEvent(TPassHost& host, const TItemValues& values) : host_(host), block_(host.NewItemBlock(values)) {
    vetoed_ = host_.BeforeItem(block_) != 0;
  }
  ~TItemEvent() { host_.FreeItemBlock(block_); }
  TItemEvent(const TItemEvent&) = delete;
  TItemEvent& operator=(const TItemEvent&) = delete;

  bool Vetoed() const { return vetoed_; }
  void After() { host_.AfterItem(block_); }

private:
  TPassHost& host_;
  int32_t block_;
  bool vetoed_ = false;
};

// A pass event: EV_BEFOREPROCESSITEMS with the group; unless a plug-in answers non-zero, the
// pass runs and EV_AFTERPROCESSITEMS follows. The pass's result (true when skipped).
template <class Pass>
bool RunPassEvent(TPassHost& host, int32_t group, Pass&& pass) {
  if (host.BeforeItems(group) != 0) return true;
  const bool ok = pass();
  host.AfterItems(group);
  return ok;
}

}  // namespace ky
