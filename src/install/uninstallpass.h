// The uninstall pass: removing one feature (a modification) or everything (an uninstallation)
// from the uninstall data, component by component, record by record in their removal order.
// Components another feature still holds, and files whose shared count stays above zero, are
// kept. Nothing is rolled back: what was removed stays removed, what was not keeps its records.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "install/uninstalldata.h"

namespace ky {

class TInstallSystem;
class TUninstallSystem;
class TWorkerGate;

// The item of an EV_BEFOREPROCESSITEM / EV_AFTERPROCESSITEM of the pass. Group is the item
// group (0 files, 1 registry, 2 INI, 4 servers, 5 fonts, 6 programs); the fields used:
//   files: Name (path), Size, Time, Attributes; registry: Name (key), Param, Value, Type (the
//   registry type); INI: Name (file), Section, Param, Value; servers and fonts: Name (file);
//   programs: Name (command line), Param (arguments), Section (folder), Show (TkyShowCmd
//   ordinal), Value (message).
struct TUninstallItem {
  std::int32_t Group = 0;
  std::string Name, Param, Section, Value;
  std::int64_t Size = 0;
  double Time = 0;
  std::int32_t Attributes = 0;
  std::int32_t Type = 0;
  std::int32_t Show = 0;
  std::string CmpID;
};

// How the pass talks to the plug-ins and the language tables. Empty members answer 0 / "".
struct TUninstallEvents {
  std::function<std::int32_t(const std::string& cmpID)> BeforeComponent;  // non-zero: fail
  std::function<void(const std::string& cmpID)> AfterComponent;
  std::function<std::int32_t(const TUninstallItem& item)> BeforeItem;  // non-zero: keep the item
  std::function<void(const TUninstallItem& item)> AfterItem;
  // Uninstall.Strings.n
  std::function<std::string(std::int32_t n)> Text;
  // EV_INSTALLPROGRESS with the counts.
  std::function<void(const std::string& what, const std::string& item, std::uint64_t done, std::uint64_t total)>
      Progress;
};

// The progress counts the pass adds to: those of the run (shared with the installation in a
// modification). Members left empty count nothing.
struct TProgressRef {
  std::uint64_t* Done = nullptr;
  std::uint64_t* Total = nullptr;
  const std::uint64_t* Unit = nullptr;  // none: 1

  std::uint64_t DoneNow() const { return Done ? *Done : 0; }
  std::uint64_t TotalNow() const { return Total ? *Total : 0; }
};

class TUninstallPass {
public:
  TUninstallPass(TkyMainDatabase* db, TUninstallData& data, TInstallSystem& sys, TUninstallSystem& usys,
                 TInstallLog& log)
      : db_(db), data_(data), sys_(sys), usys_(usys), log_(log) {}

  TUninstallEvents Events;
  TProgressRef Progress;
  bool* AbortFlag = nullptr;            // the run's abort flag (none: never set)
  // Pauses the pass between records while suspended (CM_SUSPENDINSTALL); none: never.
  TWorkerGate* Gate = nullptr;
  const bool* EndSessionStop = nullptr;  // the session is ending: the pass ends early
  TkySilentSettings* Silent = nullptr;  // the maintenance silent settings (feature list)
  std::string SetupFile;                // the program of this run
  bool Resuming = false;

  TkyMainDatabase* Database() const { return db_; }
  TUninstallData& Data() const { return data_; }
  TInstallSystem& System() const { return sys_; }
  TUninstallSystem& USystem() const { return usys_; }
  TInstallLog& Log() const { return log_; }

  // The abort flag as the worker and the main thread share it.
  bool Aborted() const { return AbortFlag && std::atomic_ref<bool>(*AbortFlag).load(); }
  bool Stopping() const { return EndSessionStop && *EndSessionStop; }
  // An uninstallation (the main database's InstallMode is imUninstallMode): the log stays.
  bool Uninstalling() const;
  // The component whose records are being removed (its still-shared list).
  TUninstallComponent* Current() const { return current_; }

  // Progress with Uninstall.Strings.n and the item; Step adds the unit.
  void Report(std::int32_t n, const std::string& item);
  void Step();
  std::int32_t BeforeItem(const TUninstallItem& item);
  void AfterItem(const TUninstallItem& item);
  void SetReboot();
  // Deletes a file (or an emptied folder) at the next restart, with "Reboot" set; the pass
  // remembers it, so that a folder holding only such items goes at the restart after them.
  void DeleteAtRestart(const std::string& path);
  // Deletes a key of a log section / writes one (the log file, whether logging is on or not).
  void DeleteLogKey(const std::string& section, const std::string& key);
  void WriteLogKey(const std::string& section, const std::string& key);

  // One feature (UninstallFeature's work, on the calling thread).
  bool RemoveFeature(TUninstallFeature& feature);
  // One component with its shared counts, events and records.
  bool RemoveComponent(TUninstallComponent& component);
  // The whole uninstallation (UninstallAll's work, on the calling thread).
  bool RemoveAll();

private:
  bool HeldElsewhere(const TUninstallFeature& feature, const std::string& cmpID) const;
  void RemoveLeftovers();
  // Waits while the pass is suspended (until resumed or aborted).
  void PassGate() const;
  // The folder holds nothing but items that go at the next restart.
  bool EmptiedAtRestart(const std::string& folder) const;

  TkyMainDatabase* db_;
  TUninstallData& data_;
  TInstallSystem& sys_;
  TUninstallSystem& usys_;
  TInstallLog& log_;
  TUninstallComponent* current_ = nullptr;
  std::set<std::string> atRestart_;  // upper-case paths deleted at the next restart
};

// The pass in a worker thread (COM initialised, 64-bit registry view when "Setup64bit") while
// the calling thread handles its window messages.
bool UninstallFeature(TUninstallPass& pass, const std::string& featureID);
bool UninstallAll(TUninstallPass& pass);

// The shared-count key of the system.
inline constexpr const char* kSharedDllsKey = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

}  // namespace ky
