// TCabExtractor: the C++ face of the C extractor core (package/cab_core.h), over a TFileLayer
// and a TUnpackSink.
#include "package/cab_extractor.h"

#include "package/cab_core.h"

#include <exception>

#include "package/settings.h"

namespace ky {

// Adapts the C extractor core to C++ objects. Open creates a core context, Enumerate runs it, and
// the core calls back through two tables of plain functions: one forwards file work to a
// TFileLayer and its TFile handles, the other forwards notifications and block data to the
// caller's sink. Exceptions from the layer's path functions become failure results, while those
// from the sink are parked and raised after the core returns. Records cross as untyped pointers,
// so sizes and kind numbers must agree on both sides, which is checked here at compile time.
static_assert(sizeof(TUnpackFileRecord) == sizeof(ky_cab_file_record) &&
              sizeof(TUnpackProgressRecord) == sizeof(ky_cab_progress_record) &&
              sizeof(TUnpackCabinetRecord) == sizeof(ky_cab_cabinet_record) &&
              kUnpackPathSize == KY_CAB_PATH_SIZE && kSignatureWindow == KY_CAB_SIGNATURE_WINDOW &&
              kSignatureOverlap == KY_CAB_SIGNATURE_OVERLAP && unBeforeFile == KY_CAB_BEFORE_FILE &&
              unAfterFile == KY_CAB_AFTER_FILE && unProgress == KY_CAB_PROGRESS &&
              unNeedCabinet == KY_CAB_NEED_CABINET && unEntryAgain == KY_CAB_ENTRY_AGAIN &&
                  unReplaceFile == KY_CAB_REPLACE_FILE,
              "the C core and the extractor interface share their records");

namespace {

// The file functions of the core over TFile objects; the path functions over the TFileLayer
// in `ctx`. Handles are owned TFile pointers.
TFile* FileOf(void* f) { return static_cast<TFile*>(f); }
TFileLayer* LayerOf(void* ctx) { return static_cast<TFileLayer*>(ctx); }

void* LayerOpenRead(void* ctx, const char* path) {
  try {
    // Ownership passes to the core as a raw pointer; FileClose deletes it. The catch keeps an
    // exception from unwinding through the core's C frames, so the core sees a plain failure to
    // open.
    return LayerOf(ctx)->OpenRead(path).release();
  } catch (...) {
    return nullptr;
  }
}
void* LayerCreate(void* ctx, const char* path) {
  try {
    return LayerOf(ctx)->Create(path).release();
  } catch (...) {
    return nullptr;
  }
}
void* LayerOpenExisting(void* ctx, const char* path, uint32_t size, uint32_t* attributes) {
  try {
    return LayerOf(ctx)->OpenExisting(path, size, *attributes).release();
  } catch (...) {
    return nullptr;
  }
}
int64_t FileRead(void* f, void* buffer, size_t size) { return FileOf(f)->Read(buffer, size); }
int64_t FileWrite(void* f, const void* buffer, size_t size) { return FileOf(f)->Write(buffer, size); }
int FileSeek(void* f, int64_t offset, int origin) { return FileOf(f)->Seek(offset, origin) ? 1 : 0; }
int64_t FileTell(void* f) { return FileOf(f)->Tell(); }
void FileClose(void* f) { delete FileOf(f); }
int LayerExists(void* ctx, const char* path) {
  try {
    return LayerOf(ctx)->Exists(path) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
int LayerSetTimeAndAttributes(void* ctx, const char* path, uint16_t date, uint16_t time, uint32_t attributes) {
  try {
    return LayerOf(ctx)->SetTimeAndAttributes(path, date, time, attributes) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Value initialization leaves the members not set here null and `threads` 0, so ky_prefetch_start
// returns NULL with this table and no entry is decoded ahead on workers.
ky_cab_files FilesOf(TFileLayer* layer) {
  ky_cab_files files{};
  files.ctx = layer;
  files.open_read = &LayerOpenRead;
  files.create = &LayerCreate;
  files.read = &FileRead;
  files.write = &FileWrite;
  files.seek = &FileSeek;
  files.tell = &FileTell;
  files.close = &FileClose;
  files.exists = &LayerExists;
  files.set_time_and_attributes = &LayerSetTimeAndAttributes;
  files.open_existing = &LayerOpenExisting;
  return files;
}

// A sink whose notification throws stops the extraction; the exception is raised again once
// the core has released everything.
struct TSinkCall {
  TUnpackSink* sink;
  std::exception_ptr failure;
};
int32_t SinkNotify(void* ctx, int32_t kind, void* record) {
  auto* call = static_cast<TSinkCall*>(ctx);
  // Needed after SinkData fails: that hook returns nothing and cannot stop the core, so the next
  // notification answers -1 in its place. The sink is not called again after its first exception.
  if (call->failure) return -1;
  try {
    return call->sink->Notify(kind, record);
  } catch (...) {
    call->failure = std::current_exception();
    return -1;
  }
}
void SinkData(void* ctx, void* buffer, int32_t count) {
  auto* call = static_cast<TSinkCall*>(ctx);
  if (call->failure) return;
  try {
    call->sink->Data(buffer, count);
  } catch (...) {
    call->failure = std::current_exception();
  }
}

}  // namespace

int64_t FindCabinetSignature(TFile& file, int32_t index, uint8_t scramble) {
  // No layer is needed: the file is already open, and the functions working on a handle never look
  // at `ctx`.
  const ky_cab_files files = FilesOf(nullptr);
  return ky_cab_find_signature(&files, &file, index, scramble);
}

// The length goes along because a string_view need not end in a zero byte.
bool IsSafeEntryName(std::string_view name) { return ky_cab_safe_entry_name(name.data(), name.size()) != 0; }

bool IsPlainFileName(std::string_view name) { return ky_cab_plain_file_name(name.data(), name.size()) != 0; }

// Lives on the heap, so `files` keeps its address for the context, which requires the table to
// outlive it.
struct TCabExtractor::TImpl {
  ky_cab_files files;
  ky_cabx* cabx = nullptr;
  bool decodeSkipped = true;
  std::string error;
};

TCabExtractor::TCabExtractor(TFileLayer& files) : impl_(std::make_unique<TImpl>()) { impl_->files = FilesOf(&files); }

TCabExtractor::~TCabExtractor() { Close(); }

bool TCabExtractor::Open(const std::string& path, int32_t signatureIndex, bool scrambled) {
  Close();
  // A scramble byte of 0 leaves the data unchanged, as the core combines bytes by XOR.
  impl_->cabx = ky_cabx_open(&impl_->files, path.c_str(), signatureIndex, scrambled ? settings::kScrambleByte : 0);
  // Every Open makes a new context, so the remembered setting is applied again.
  if (impl_->cabx) ky_cabx_set_decode_skipped(impl_->cabx, impl_->decodeSkipped);
  return impl_->cabx != nullptr;
}

bool TCabExtractor::Enumerate(TUnpackSink& sink) {
  if (!impl_->cabx) {
    impl_->error = "the extractor is not open";
    return false;
  }
  TSinkCall call{&sink, nullptr};
  const ky_cab_sink s{&call, &SinkNotify, &SinkData};
  bool ok = ky_cabx_enumerate(impl_->cabx, &s) != 0;
  // Copied before the rethrow, so LastError is up to date even when Enumerate throws.
  impl_->error = ky_cabx_error(impl_->cabx);
  // The core counts a stop by -1 as success, so `ok` alone would hide a sink's exception.
  if (call.failure) std::rethrow_exception(call.failure);
  return ok;
}

void TCabExtractor::Close() {
  ky_cabx_close(impl_->cabx);
  // Cleared so that a second Close does not release the same context again and Enumerate reports
  // that nothing is open.
  impl_->cabx = nullptr;
}

void TCabExtractor::SetDecodeSkipped(bool decode) {
  // Stored even without a context, so the call works before Open and lasts across reopening.
  impl_->decodeSkipped = decode;
  if (impl_->cabx) ky_cabx_set_decode_skipped(impl_->cabx, decode);
}

// Only Enumerate changes this text; a failed Open leaves the earlier one in place.
const std::string& TCabExtractor::LastError() const { return impl_->error; }

}  // namespace ky
