// The Windows stores of registry and INI variables: the registry layer and the INI cache.
#include "model/store_reader.h"

#include "sys/errors.h"
#include "sys/inicache.h"
#include "sys/registry.h"

namespace ky {

namespace {

class TWindowsStoreReader : public TkyStoreReader {
public:
  explicit TWindowsStoreReader(TIniCache& ini) : ini_(ini) {}
  std::string ReadRegistry(const std::string& key, const std::string& name, const std::string& def) override {
    return ReadParam(key, name, def);
  }
  std::string ReadIni(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& def) override {
    // A file that cannot be opened counts as missing, like a missing entry.
    try {
      return ini_.ReadString(file, section, key, def);
    } catch (const Exception&) {
      return def;
    }
  }

private:
  TIniCache& ini_;
};

}  // namespace

std::unique_ptr<TkyStoreReader> CreateWindowsStoreReader(TIniCache& ini) {
  return std::make_unique<TWindowsStoreReader>(ini);
}

}  // namespace ky
