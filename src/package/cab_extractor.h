// The cabinet extractor: libmspack's cabinet decompressor driven through a file layer that
// finds the cabinet inside its file by signature, removes the scrambling byte, makes every
// position relative to the cabinet start and hands every data block payload to a data hook
// before the decompressor sees it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "package/file_layer.h"
#include "package/unpack_api.h"

namespace ky {

inline constexpr size_t kSignatureWindow = 262144;
inline constexpr size_t kSignatureOverlap = 16;

// Offset of the cabinet signature ("MSCF" and four zero bytes, each byte combined with
// `scramble` as stored) after `index` earlier matches, counted from the start of the file and
// searched in windows of 256 KB overlapping by 16 bytes; -1 when there is none.
int64_t FindCabinetSignature(TFile& file, int32_t index, uint8_t scramble);

// True when a cabinet entry name stays inside the folder it is extracted to: a relative path
// without drive, root, empty name or ".." component.
bool IsSafeEntryName(std::string_view name);
// True for a file name with no folder part: a safe entry name without path separators (what
// a cabinet may name as the next cabinet of its set).
bool IsPlainFileName(std::string_view name);

// What Enumerate calls: the notifications and the data hook.
class TUnpackSink {
public:
  virtual ~TUnpackSink() = default;
  virtual int32_t Notify(int32_t kind, void* record) = 0;
  virtual void Data(void* buffer, int32_t count) = 0;
};

class TCabExtractor {
public:
  explicit TCabExtractor(TFileLayer& files);
  ~TCabExtractor();
  TCabExtractor(const TCabExtractor&) = delete;
  TCabExtractor& operator=(const TCabExtractor&) = delete;

  // Remembers the archive, the signature index and the scrambling switch and creates the
  // decompression context. False when the context cannot be created.
  bool Open(const std::string& path, int32_t signatureIndex, bool scrambled);
  // Processes the cabinet and each following cabinet of its set. True when all were
  // processed or a notification answered -1; false on any other failure.
  bool Enumerate(TUnpackSink& sink);
  void Close();
  // Listing only: entries that are not written are not decoded either (on by default, so
  // that the read order, and with it decryption, does not depend on the answers).
  void SetDecodeSkipped(bool decode);

  // Why the last Enumerate failed (for diagnostics; empty after success).
  const std::string& LastError() const;

  struct TImpl;

private:
  std::unique_ptr<TImpl> impl_;
};

// The process-wide extractor behind KyUnpackOpen/KyUnpackEnumerate/KyUnpackClose uses this
// file layer (the C-library one unless replaced, as the Windows extractor library does).
void SetUnpackFileLayer(TFileLayer& files);
// The last failure reason of the process-wide extractor.
std::string UnpackLastError();

}  // namespace ky
