#include "driver/startupwork.h"

#include "sys/fileutils.h"

namespace ky {

void TStartupWork::Start(const std::string& workFolder) {
  if (thread_.joinable() || screenKnown_) return;
  thread_ = std::thread([this, workFolder] {
    if (!workFolder.empty()) {
      for (std::string* field : {&fontsPath, &gacPath, &backupPath}) {
        *field = NormalPath(workFolder + UniqueName(workFolder, "", "", true));
        CreateFolder(*field);
      }
    }
    screen_ = ky::Screen();
  });
  screenKnown_ = true;  // once the work is done
}

void TStartupWork::Wait() {
  if (thread_.joinable()) thread_.join();
}

ScreenFacts TStartupWork::Screen() {
  Wait();
  return screenKnown_ ? screen_ : ky::Screen();
}

}  // namespace ky
