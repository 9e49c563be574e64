// The fields of a shell link (".lnk") file: what sys/shelllink.h writes, and what the
// installation's changes hand to it.
#pragma once

#include <cstdint>
#include <string>

namespace ky {

struct TShellLinkData {
  std::string LinkFile;          // full path of the link file to write
  std::string Path;              // target program or document
  std::string Arguments;
  std::string WorkingDirectory;
  std::string Description;
  std::string IconLocation;
  uint8_t ShowCmd = 0;           // 0 normal, 1 minimised, 2 maximised
  uint16_t HotKey = 0;           // virtual key in the low byte, modifiers in the high byte
  int32_t IconIndex = 0;
};

}  // namespace ky
