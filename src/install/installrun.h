// What the installation passes work with: the model, the install actions and log, the
// plug-in events (connected by the driver), the progress counts and the run's flags. One
// instance per installation run, owned by the driver and passed to every pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "install/featureactions.h"
#include "install/passhost.h"

namespace ky {

class TInstallActions;
class TInstallLog;
class TkyMainDatabase;
struct TUnpackLibrary;

// The plug-in events of the passes. Every member must be connected (the driver connects the
// plug-in host; tests their recorders).
struct TInstallEvents {
  // EV_BEFOREPROCESSITEMS / EV_AFTERPROCESSITEMS with the pass code.
  std::function<int32_t(int32_t pass)> BeforeProcessItems;
  std::function<void(int32_t pass)> AfterProcessItems;
  // EV_BEFOREPROCESSITEM / EV_AFTERPROCESSITEM of a file (kind 0): path, size, DOS date-time,
  // attributes, action (0 install, 1 remove). Non-zero: skip.
  std::function<int32_t(const std::string& path, int32_t size, int32_t dosDate, int32_t attributes, int32_t action)>
      BeforeFile;
  std::function<void(const std::string& path, int32_t size, int32_t dosDate, int32_t attributes, int32_t action)>
      AfterFile;
  // The same for a server (kind 4) or a font (kind 5).
  std::function<int32_t(int32_t kind, const std::string& path)> BeforeItem;
  std::function<void(int32_t kind, const std::string& path)> AfterItem;
  // The item events of the registry, INI, shortcut and program passes: the block made of the
  // item's values, EV_BEFOREPROCESSITEM on it (non-zero: skip), EV_AFTERPROCESSITEM
  // (Broadcast) on the same block, and the block freed.
  std::function<int32_t(const TItemValues& values)> NewItemBlock;
  std::function<int32_t(int32_t block)> BeforeItemBlock;
  std::function<void(int32_t block)> AfterItemBlock;
  std::function<void(int32_t block)> FreeItemBlock;
  // The owner of programs opened through the shell (the engine's main window).
  std::function<void*()> OwnerWindow;
  // EV_FILEVERSIONCONFLICT: the answer.
  std::function<int32_t(const std::string& path)> VersionConflict;
  // EV_GETPACKAGE: true when a plug-in answered 1 (folder := its folder); otherwise the abort
  // flag is set and EV_ABORTINSTALL sent.
  std::function<bool(const std::string& fileName, std::string& folder)> GetPackage;
  // Sets the abort flag and sends EV_ABORTINSTALL.
  std::function<void()> AbortInstall;
  // EV_INSTALLPROGRESS when the rounded percent or a text changed.
  std::function<void(const std::string& action, const std::string& item, uint64_t done, uint64_t total)> Progress;
  // The status text (CM_SHOWSTATUSTEXT) and its removal.
  std::function<void(const std::string& text)> ShowStatus;
  std::function<void()> HideStatus;
  // Message boxes: an error with the caption "Error", an error with the application's
  // caption, and the OK/Cancel warning of a missing setup file (true: OK).
  std::function<void(const std::string& text)> ErrorWithCaption;
  std::function<void(const std::string& text)> Error;
  std::function<bool(const std::string& caption, const std::string& text)> AskRetry;
};

// Pauses the worker of the file step between files and between blocks of a file, and that of
// the uninstall pass between records (CM_SUSPENDINSTALL / CM_RESUMEINSTALL); a pause ends also
// when the abort flag is set. A suspension while no worker runs is ignored, and one still
// pending when the worker ends goes with it.
class TWorkerGate {
public:
  void Suspend() {
    if (running_ > 0) suspended_.store(true);
  }
  void Resume() { suspended_.store(false); }
  bool Suspended() const { return suspended_.load(); }
  // Called by the worker: returns once the gate is open or abort is set.
  void Pass(const bool* abortFlag) const;

  // Held by the thread that starts a worker and waits for it (the main thread, which also
  // handles the commands) for as long as the worker runs.
  class TRunning {
  public:
    explicit TRunning(TWorkerGate& gate) : gate_(gate) { ++gate_.running_; }
    ~TRunning() {
      if (--gate_.running_ == 0) gate_.Resume();
    }
    TRunning(const TRunning&) = delete;
    TRunning& operator=(const TRunning&) = delete;

  private:
    TWorkerGate& gate_;
  };

private:
  std::atomic<bool> suspended_{false};
  std::atomic<int> running_{0};  // the workers running now
};

struct TInstallRun {
  TkyMainDatabase* Db = nullptr;
  TInstallActions* Actions = nullptr;
  TInstallLog* Log = nullptr;
  TInstallEvents Events;
  TProgressCounts Progress;
  TFeaturesList* FeatureActions = nullptr;

  // The engine's flags (not owned).
  bool* AbortFlag = nullptr;
  bool* StopFlag = nullptr;
  bool* Resuming = nullptr;
  bool Repair = false, Modify = false, FromInstalledCopy = false;

  std::string SetupFile;   // the setup file that started the run
  std::string WorkFolder;  // the working folder (with "unpack.dll", "comregc.exe", "Resume.exe")
  const TUnpackLibrary* Unpack = nullptr;
  TWorkerGate Gate;

  // The abort flag as the worker and the main thread share it.
  bool Aborted() const { return AbortFlag && std::atomic_ref<bool>(*AbortFlag).load(); }
  void SetAbort(bool value) const {
    if (AbortFlag) std::atomic_ref<bool>(*AbortFlag).store(value);
  }
  bool Stopped() const { return StopFlag && *StopFlag; }

  // Adds to the done count and reports the progress (the done count never passes the total).
  void AddDone(uint64_t bytes);
  void ReportProgress(const std::string& action, const std::string& item);
  // The language text Strings.n ("[Strings.n]" expanded; empty when there is none).
  std::string String(int n) const;
};

// The text with its first "%s" replaced by arg.
std::string FormatOne(const std::string& format, const std::string& arg);

}  // namespace ky
