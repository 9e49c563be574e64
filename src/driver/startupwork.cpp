#include "driver/startupwork.h"

#include "sys/fileutils.h"

namespace ky {

void TStartupWork::Start(const std::string& workFolder) {
  if (thread_.joinable()) return;
  thread_ = std::thread([this, workFolder] {
    auto signal = [this](bool& flag) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        flag = true;
      }
      changed_.notify_all();
    };
    signal(running_);
    // The first name is the clock's; the next ones count on from it (the names the clock would
    // give a hundredth of a second later each), so that no name waits for the clock to move.
    std::string name = UniqueName(workFolder, "", "", true);
    for (std::string* field : {&fontsPath, &gacPath, &backupPath}) {
      if (field != &fontsPath) name = NextUniqueName(workFolder, name);
      *field = NormalPath(workFolder + name);
      CreateFolder(*field);
    }
    signal(made_);
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return released_; });
  });
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return running_; });
}

void TStartupWork::WaitForSubfolders() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return made_; });
}

void TStartupWork::Finish() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    released_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

}  // namespace ky
