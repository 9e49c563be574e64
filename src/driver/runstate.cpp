#include "driver/runstate.h"

#include "sys/fileutils.h"

namespace ky {

const char* const kRunStateFiles[4] = {"MainDB", "InstallActions", "UninstallData", "RemoveFeatList"};

bool LoadRunState(const std::string& folder) {
  for (const char* name : kRunStateFiles)
    if (!FileExists(NormalPath(folder) + name)) return false;
  // Reading the saved model needs the model layer, which does not restore runs yet.
  return false;
}

}  // namespace ky
