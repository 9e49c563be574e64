// Where registry and INI variables read their values: the main database's StoreReader, else
// the platform's own. The Windows build answers from the registry and INI layers (ReadParam,
// IniReadString); other builds have no such stores and answer the defaults. Tests give the
// database their own reader.
#pragma once

#include <string>

namespace ky {

class TkyStoreReader {
public:
  virtual ~TkyStoreReader() = default;
  // The value `name` of the registry key `key` (a registry path such as "HKLM\SOFTWARE\X") as
  // text by its type; `def` when it cannot be read.
  virtual std::string ReadRegistry(const std::string& key, const std::string& name, const std::string& def) = 0;
  // The entry `key` of `section` in the INI file `file`; `def` when missing.
  virtual std::string ReadIni(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& def) = 0;
};

// The platform's own reader (it holds no state).
TkyStoreReader& PlatformStoreReader();

}  // namespace ky
