// Fuzz target over the package container reader and the cabinet extractor. The first byte
// chooses the scrambling switch, the signature index and whether payloads are decrypted;
// the rest is the package file, served from memory. Written entries go nowhere.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "package/cab_extractor.h"
#include "package/cipher.h"
#include "package/container.h"

namespace {

class TMemFile : public ky::TFile {
public:
  explicit TMemFile(const std::string* data) : data_(data) {}
  int64_t Read(void* buffer, size_t size) override {
    if (!data_) return -1;
    size_t n = size_t(pos_) >= data_->size() ? 0 : std::min(size, data_->size() - size_t(pos_));
    if (n) std::memcpy(buffer, data_->data() + pos_, n);
    pos_ += int64_t(n);
    return int64_t(n);
  }
  int64_t Write(const void*, size_t size) override { return data_ ? -1 : int64_t(size); }
  bool Seek(int64_t offset, int origin) override {
    int64_t base = origin == 0 ? 0 : origin == 1 ? pos_ : int64_t(data_ ? data_->size() : 0);
    if (base + offset < 0) return false;
    pos_ = base + offset;
    return true;
  }
  int64_t Tell() override { return pos_; }
  int64_t Size() override { return data_ ? int64_t(data_->size()) : 0; }

private:
  const std::string* data_;  // none: an output file that discards what it gets
  int64_t pos_ = 0;
};

// "pkg" is the package; "pkg2.cab" and further cabinets are the same bytes again, so that
// cabinet sets are followed too.
class TMemLayer : public ky::TFileLayer {
public:
  std::string data;
  std::unique_ptr<ky::TFile> OpenRead(const std::string& path) override {
    if (path.rfind("mem/", 0) != 0) return nullptr;
    return std::make_unique<TMemFile>(&data);
  }
  std::unique_ptr<ky::TFile> Create(const std::string&) override { return std::make_unique<TMemFile>(nullptr); }
  bool Exists(const std::string& path) override { return path.rfind("mem/", 0) == 0; }
  bool SetTimeAndAttributes(const std::string&, uint16_t, uint16_t, uint32_t) override { return true; }
};

class TSink : public ky::TUnpackSink {
public:
  bool decrypt = false;
  int cabinets = 0;
  int32_t Notify(int32_t kind, void* record) override {
    switch (kind) {
      case ky::unBeforeFile: {
        auto* r = static_cast<ky::TUnpackFileRecord*>(record);
        if (decrypt) ky::CipherInit(ky::Haval256("fuzz"));
        std::strcpy(r->Destination, "out");
        return 1;
      }
      case ky::unNeedCabinet:
        return ++cabinets < 3 ? 1 : -1;
      default:
        return 1;
    }
  }
  void Data(void* buffer, int32_t count) override {
    if (decrypt && count > 0) ky::CipherDecrypt(buffer, size_t(count));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  TMemLayer layer;
  layer.data.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  ky::TContainerInfo info = ky::ReadContainer(layer, "mem/pkg", (mode & 8) != 0);
  (void)info;
  ky::TCabExtractor x(layer);
  if (!x.Open("mem/pkg", (mode >> 1) & 3, (mode & 1) != 0)) return 0;
  TSink sink;
  sink.decrypt = (mode & 16) != 0;
  x.Enumerate(sink);
  ky::CipherBurn();
  return 0;
}
