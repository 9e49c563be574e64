/*
 * Gives the installation passes their shared helpers: a gate that holds a worker by polling, a
 * byte count kept within its total, and the lookup and filling of message texts.
 */
#include "install/installrun.h"

#include <chrono>
#include <thread>

#include "expr/substitute.h"
#include "model/database.h"

namespace ky {

void TWorkerGate::Pass(const bool* abortFlag) const {
  while (suspended_.load()) {
    // Tested on every turn, so an abort ends a pause within about 20 ms.
    if (abortFlag && std::atomic_ref<bool>(*const_cast<bool*>(abortFlag)).load()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void TInstallRun::AddDone(uint64_t bytes) {
  Progress.Done += bytes;
  if (Progress.Done > Progress.Total) Progress.Done = Progress.Total;
}

void TInstallRun::ReportProgress(const std::string& action, const std::string& item) {
  if (Events.Progress) Events.Progress(action, item, Progress.Done, Progress.Total);
}

std::string TInstallRun::String(int n) const {
  const std::string ref = "[Strings." + std::to_string(n) + "]";
  if (!Db) return {};
  // Getting the reference back unchanged means there is no such text.
  const std::string text = ParseTextDefault(Db, 0, ref);
  return text == ref ? std::string() : text;
}

std::string FormatOne(const std::string& format, const std::string& arg) {
  const size_t at = format.find("%s");
  if (at == std::string::npos) return format;
  // Later marks stay: "%s to %s" with "a" gives "a to %s".
  return format.substr(0, at) + arg + format.substr(at + 2);
}

}  // namespace ky
