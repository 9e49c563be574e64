// Where registry and INI variables read their values: the main database's StoreReader, else
// no store at all (every read answers its default). On Windows the engine context connects
// the reader of the registry layer and its INI cache (CreateWindowsStoreReader); tests give the
// database their own reader.
#pragma once

#include <memory>
#include <string>

namespace ky {

class TIniCache;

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

// The reader of no store: every read answers its default (it holds no state).
TkyStoreReader& NoStoreReader();

#ifdef _WIN32
// The registry through the registry layer, INI files through `ini` (unsaved entries included).
std::unique_ptr<TkyStoreReader> CreateWindowsStoreReader(TIniCache& ini);
#endif

}  // namespace ky
