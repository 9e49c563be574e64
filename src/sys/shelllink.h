// Shell link (".lnk") files written through the shell's own link object.
#pragma once

#include <cstdint>
#include <string>

namespace ky {

class TztShellLink {
public:
  std::string LinkFile;          // full path of the link file to write
  std::string Path;              // target program or document
  std::string Arguments;
  std::string WorkingDirectory;
  std::string Description;
  std::string IconLocation;
  uint8_t ShowCmd = 0;           // 0 normal, 1 minimised, 2 maximised
  uint16_t HotKey = 0;           // virtual key in the low byte, modifiers in the high byte
  int32_t IconIndex = 0;

  // Sets LinkFile and saves.
  bool SaveAs(const std::string& linkFile);
  // Writes the link file; true only when every step succeeded. The calling thread must have
  // COM initialised (the main thread has it from this component's start).
  bool Save();
};

}  // namespace ky
