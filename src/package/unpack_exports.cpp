// The extractor's C entry points over one process-wide TCabExtractor.
#include "package/cab_extractor.h"
#include "package/unpack_api.h"

namespace ky {
namespace {

// Null selects StdFileLayer. Only the address is kept, so a layer that is set must outlive its use
// by later opens.
TFileLayer* g_files = nullptr;
TCabExtractor* g_extractor = nullptr;
std::string g_lastError;

class TProcSink : public TUnpackSink {
public:
  TProcSink(TUnpackNotify notify, TUnpackData data) : notify_(notify), data_(data) {}
  // Without a callback the answer is 1, as if the caller had agreed.
  int32_t Notify(int32_t kind, void* record) override { return notify_ ? notify_(kind, record) : 1; }
  void Data(void* buffer, int32_t count) override {
    if (data_) data_(buffer, count);
  }

private:
  TUnpackNotify notify_;
  TUnpackData data_;
};

}  // namespace

void SetUnpackFileLayer(TFileLayer& files) { g_files = &files; }
std::string UnpackLastError() { return g_lastError; }

extern "C" {

int32_t KY_UNPACK_CALL KyUnpackOpen(const char* path, int32_t signatureIndex, int32_t scrambled,
                                    const char* /*reserved*/) {
  // Closes the previous extraction before path is looked at, so a null path also leaves nothing
  // open.
  KyUnpackClose();
  if (!path) return 0;
  try {
    g_extractor = new TCabExtractor(g_files ? *g_files : StdFileLayer());
    if (g_extractor->Open(path, signatureIndex, scrambled != 0)) return 1;
  } catch (...) {
  }
  // Reached when Open returns false or something throws; if the constructor threw, g_extractor is
  // still null and the delete does nothing. No exception may cross the C interface.
  KyUnpackClose();
  return 0;
}

int32_t KY_UNPACK_CALL KyUnpackEnumerate(TUnpackNotify notify, TUnpackData data) {
  if (!g_extractor) return 0;
  TProcSink sink(notify, data);
  bool ok = false;
  try {
    ok = g_extractor->Enumerate(sink);
    // Copied out of the extractor, so the text is still there after KyUnpackClose deletes it.
    g_lastError = g_extractor->LastError();
  } catch (...) {
    g_lastError = "unexpected failure";
  }
  return ok ? 1 : 0;
}

void KY_UNPACK_CALL KyUnpackClose() {
  delete g_extractor;
  g_extractor = nullptr;
}

}  // extern "C"

const TUnpackLibrary& InProcessUnpackLibrary() {
  static const TUnpackLibrary lib{&KyUnpackOpen, &KyUnpackEnumerate, &KyUnpackClose};
  return lib;
}

}  // namespace ky
