// Shell link (".lnk") files written through the shell's own link object.
#pragma once

#include <string>

#include "sys/linkdata.h"

namespace ky {

// The link object that writes the fields to LinkFile.
class TztShellLink : public TShellLinkData {
public:
  // Sets LinkFile and saves.
  bool SaveAs(const std::string& linkFile);
  // Writes the link file; true only when every step succeeded. The calling thread must have
  // COM initialised (the main thread has it from this component's start).
  bool Save();
};

}  // namespace ky
