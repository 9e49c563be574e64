// What the start-up does beside the main thread while that one extracts, checks and reads the
// package: the three private subfolders of the working folder (fonts, assemblies, backups; each
// name is chosen after the previous folder exists, which waits for the clock to reach the next
// hundredth of a second up to twice) and the screen facts (under Wine the first question loads
// the display driver). Each result is taken where it is first needed; nothing else is shared.
#pragma once

#include <string>
#include <thread>

#include "driver/envprobe.h"

namespace ky {

class TStartupWork {
public:
  TStartupWork() = default;
  ~TStartupWork() { Wait(); }
  TStartupWork(const TStartupWork&) = delete;
  TStartupWork& operator=(const TStartupWork&) = delete;

  // Starts the work (once): the subfolders in workFolder (ending with "\") when it is not
  // empty, and the screen facts.
  void Start(const std::string& workFolder);
  // Waits until the work is done (at once when it never started or is taken already).
  void Wait();

  // The subfolders' paths, each ending with "\" (after Wait; empty when none were made).
  std::string fontsPath, gacPath, backupPath;
  // The screen facts: those of the work, or asked now when it never started.
  ScreenFacts Screen();

private:
  std::thread thread_;
  ScreenFacts screen_{};
  bool screenKnown_ = false;
};

}  // namespace ky
