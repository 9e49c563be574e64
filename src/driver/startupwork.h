// What the start-up does beside the main thread while that one extracts, checks and reads the
// package: the three private subfolders of the working folder (fonts, assemblies, backups).
// Each name is chosen after the previous folder exists: the first is the clock's, the next ones
// count on from it, as the clock would a hundredth of a second later (waiting for the clock
// would cost up to 20 ms of every start). The paths are taken where they are first needed; the
// thread shares nothing else with the run.
//
// The thread does folder work only and lives from the start to the end sequence: the system
// libraries see it start before Start returns and end when the run's windows and plug-ins are
// gone, never while the main thread loads a library or the display driver (under Wine a thread
// that starts or ends then can dead-lock the loader).
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace ky {

class TStartupWork {
public:
  TStartupWork() = default;
  ~TStartupWork() { Finish(); }
  TStartupWork(const TStartupWork&) = delete;
  TStartupWork& operator=(const TStartupWork&) = delete;

  // Starts making the subfolders in workFolder (ending with "\"), once; returns when the thread runs.
  void Start(const std::string& workFolder);
  // Waits until the subfolders are made (at once when nothing was started).
  void WaitForSubfolders();
  // Their paths, each ending with "\" (after WaitForSubfolders; empty when none were made).
  std::string fontsPath, gacPath, backupPath;
  // Waits for the work and ends the thread.
  void Finish();

private:
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool running_ = false, made_ = false, released_ = false;
};

}  // namespace ky
