// The reader of no store: every read answers its default.
#include "model/store_reader.h"

namespace ky {

namespace {

class TDefaultsReader : public TkyStoreReader {
public:
  std::string ReadRegistry(const std::string&, const std::string&, const std::string& def) override { return def; }
  std::string ReadIni(const std::string&, const std::string&, const std::string&, const std::string& def) override {
    return def;
  }
};

}  // namespace

TkyStoreReader& NoStoreReader() {
  static TDefaultsReader reader;
  return reader;
}

}  // namespace ky
