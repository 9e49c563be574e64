#include "package/unpacker.h"

#include <cstring>
#include <exception>

#include "package/cipher.h"
#include "package/file_layer.h"
#include "sys/errors.h"

namespace ky {


namespace {

// The callbacks and key of the running extraction (one at a time in the process).
struct TCurrent {
  const TkyUnpacker::TBeforeFile* beforeFile = nullptr;
  const TkyUnpacker::TAfterFile* afterFile = nullptr;
  const TkyUnpacker::TLocateCabinet* locate = nullptr;
  const TkyUnpacker::TProgress* progress = nullptr;
  const TkyUnpacker::TFileExists* exists = nullptr;
  const TkyUnpacker::TReplaceFile* replace = nullptr;
  const THavalDigest* key = nullptr;
  std::exception_ptr failure;
  std::string retried;  // the cabinet last tried again where it was (until an entry is done)
};
TCurrent g_current;

int32_t NotifyKind(int32_t kind, void* record) {
  TCurrent& c = g_current;
  switch (kind) {
    case unBeforeFile:
    case unReplaceFile: {
      auto* rec = static_cast<TUnpackFileRecord*>(record);
      const bool before = kind == unBeforeFile;
      const TkyUnpacker::TBeforeFile* decide = before ? c.beforeFile : c.replace;
      // An entry may be answered 2 only by an engine that decides its replacement too.
      if (!decide || !*decide) throw Exception("The extraction cannot replace \"" + std::string(rec->Name) + "\".");
      std::string destination;
      int answer = (*decide)(rec->Name, rec->Size, rec->Attributes, DosDateTimeToDays(rec->DateTime), destination);
      if (before && c.key) CipherInit(*c.key);
      if ((answer == 1 || (before && answer == 2)) && !destination.empty()) {
        // A cut path would name another file: an entry whose target does not fit fails.
        if (destination.size() >= size_t(kUnpackPathSize))
          throw Exception("The path \"" + destination + "\" is too long.");
        std::memcpy(rec->Destination, destination.data(), destination.size() + 1);
      }
      return answer;
    }
    case unAfterFile: {
      auto* rec = static_cast<TUnpackFileRecord*>(record);
      c.retried.clear();
      if (!c.afterFile || !*c.afterFile) return 1;
      return (*c.afterFile)(rec->Name, rec->Size, rec->Attributes, rec->Destination,
                            DosDateTimeToDays(rec->DateTime));
    }
    case unProgress: {
      auto* rec = static_cast<TUnpackProgressRecord*>(record);
      if (!c.progress || !*c.progress) return 1;
      return (*c.progress)(rec->Name, rec->Destination, rec->FileSize, rec->ChunkSize, rec->Written);
    }
    case unNeedCabinet: {
      auto* rec = static_cast<TUnpackCabinetRecord*>(record);
      std::string folder = WithTrailingSeparator(rec->Folder);
      // A cabinet that is there is tried again there; needed once more before any entry was
      // done, it cannot be read there, and the engine is asked for another folder.
      const std::string path = folder + rec->CabinetName;
      const bool unreadable = path == c.retried;
      c.retried.clear();
      if (!unreadable && (*c.exists)(path)) {
        c.retried = path;
        return 1;
      }
      if (c.locate && *c.locate && (*c.locate)(rec->CabinetName, folder, unreadable)) {
        folder = WithTrailingSeparator(folder);
        if (folder.size() >= size_t(kUnpackPathSize)) throw Exception("The path \"" + folder + "\" is too long.");
        std::memcpy(rec->Folder, folder.data(), folder.size() + 1);
        return 1;
      }
      return -1;
    }
    case unEntryAgain:
      // Its data is decrypted again from the start of the entry's stream.
      if (c.key) CipherInit(*c.key);
      return 1;
    default:
      return 1;
  }
}

int32_t KY_UNPACK_CALL EngineNotify(int32_t kind, void* record) {
  // Exceptions must not cross the extractor: they end the extraction and Extract fails.
  try {
    return NotifyKind(kind, record);
  } catch (...) {
    g_current.failure = std::current_exception();
    return -1;
  }
}

void KY_UNPACK_CALL EngineData(void* buffer, int32_t count) {
  if (g_current.key && count > 0) CipherDecrypt(buffer, size_t(count));
}

}  // namespace

TkyUnpacker::TkyUnpacker(const TUnpackLibrary* library, const std::string& archive, bool scrambled,
                         int32_t signatureIndex, TFileExists fileExists)
    : fileExists_(std::move(fileExists)) {
  if (!fileExists_) fileExists_ = [](const std::string& p) { return StdFileLayer().Exists(p); };
  if (library && library->Open && library->Enumerate && library->Close) {
    library_ = *library;
    loaded_ = true;
    library_.Open(archive.c_str(), signatureIndex, scrambled ? -1 : 0, nullptr);
  }
}

TkyUnpacker::~TkyUnpacker() {
  if (key_) key_->fill(0xFF);
  if (loaded_) library_.Close();
}

void TkyUnpacker::SetPassword(std::string_view text) {
  if (text.empty())
    key_.reset();
  else
    key_ = Haval256(text);
}

bool TkyUnpacker::Extract(const TBeforeFile& beforeFile, const TAfterFile& afterFile,
                          const TLocateCabinet& locateCabinet, const TProgress& progress,
                          const TReplaceFile& replaceFile) {
  if (!loaded_ || !beforeFile) return false;
  g_current = TCurrent{&beforeFile, &afterFile, &locateCabinet, &progress, &fileExists_, &replaceFile,
                       key_ ? &*key_ : nullptr, nullptr, {}};
  // The payloads pass unchanged without a key: no data callback then.
  bool ok = library_.Enumerate(&EngineNotify, key_ ? &EngineData : nullptr) != 0;
  if (g_current.failure) ok = false;
  g_current = TCurrent{};
  CipherBurn();
  return ok;
}

}  // namespace ky
