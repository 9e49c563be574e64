// TkyUnpacker: the engine side of an extraction. It drives an extractor (the entry points of
// "unpack.dll", or the in-process ones) and turns its notifications into the callers'
// callbacks, decrypting data block payloads when a package key is set.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "package/haval.h"
#include "package/unpack_api.h"
#include "sys/version.h"  // DosDateTimeToDays

namespace ky {


class TkyUnpacker {
public:
  // 1 extract to destination, 0 skip, -1 stop; 2: destination is an existing file that may
  // hold the entry's bytes already, which the extractor then keeps (only the time and
  // attributes are set), else it calls the replace-file callback before it changes anything.
  using TBeforeFile = std::function<int(const std::string& name, uint32_t size, uint32_t attributes,
                                        double date, std::string& destination)>;
  // -1 stop, else go on.
  using TAfterFile = std::function<int(const std::string& name, uint32_t size, uint32_t attributes,
                                       const std::string& destination, double date)>;
  // True when `folder` (in/out) now holds the cabinet. `unreadable`: the cabinet was found in
  // folder and tried again there, and still could not be read: another folder is wanted even
  // though this one holds the file.
  using TLocateCabinet = std::function<bool(const std::string& cabinet, std::string& folder, bool unreadable)>;
  // -1 stop, else go on.
  using TProgress = std::function<int(const std::string& name, const std::string& destination,
                                      uint32_t fileSize, uint32_t chunk, uint32_t written)>;
  using TFileExists = std::function<bool(const std::string& path)>;
  // For an entry answered 2 whose file does not hold its bytes: answered as TBeforeFile (1
  // with the destination to write now, 0, -1).
  using TReplaceFile = TBeforeFile;

  // Calls the library's Open; a library without all three entry points (or none) gives an
  // unpacker that extracts nothing. The password is always none in the engine.
  TkyUnpacker(const TUnpackLibrary* library, const std::string& archive, bool scrambled,
              int32_t signatureIndex, TFileExists fileExists = {});
  ~TkyUnpacker();
  TkyUnpacker(const TkyUnpacker&) = delete;
  TkyUnpacker& operator=(const TkyUnpacker&) = delete;

  // Package key := HAVAL-256/5(text); an empty text clears it.
  void SetPassword(std::string_view text);
  bool Loaded() const { return loaded_; }
  bool Extract(const TBeforeFile& beforeFile, const TAfterFile& afterFile,
               const TLocateCabinet& locateCabinet = {}, const TProgress& progress = {},
               const TReplaceFile& replaceFile = {});

private:
  TUnpackLibrary library_;
  bool loaded_ = false;
  std::optional<THavalDigest> key_;
  TFileExists fileExists_;
};

}  // namespace ky
