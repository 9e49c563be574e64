#include "package/cab_extractor.h"

#include <mspack.h>

#include <cctype>
#include <cstdlib>
#include <deque>
#include <cstring>
#include <vector>

#include "package/settings.h"

namespace ky {

int64_t FindCabinetSignature(TFile& file, int32_t index, uint8_t scramble) {
  // The signature is derived at run time: the extractor library travels inside the runtime
  // part of every main package, and a literal copy there would be found before the cabinet.
  static const char kLower[] = "mscf";
  static volatile uint8_t kCase = 0x20;
  uint8_t pattern[8];
  for (int i = 0; i < 4; ++i) pattern[i] = uint8_t(uint8_t(kLower[i]) ^ kCase) ^ scramble;
  for (int i = 4; i < 8; ++i) pattern[i] = scramble;
  if (index < 0) index = 0;
  std::vector<uint8_t> window(kSignatureWindow);
  int64_t offset = 0;   // file position of window[0]
  int64_t nextNew = 0;  // first position not yet examined (the overlap is examined once)
  int32_t seen = 0;
  for (;;) {
    if (!file.Seek(offset, 0)) return -1;
    int64_t len = file.Read(window.data(), window.size());
    if (len < 8) return -1;
    for (int64_t i = 0; i + 8 <= len; ++i) {
      if (offset + i < nextNew) continue;
      if (window[size_t(i)] == pattern[0] && std::memcmp(&window[size_t(i)], pattern, 8) == 0) {
        if (seen == index) return offset + i;
        ++seen;
      }
    }
    nextNew = offset + len - 7;
    if (len < int64_t(window.size())) return -1;
    offset += len - int64_t(kSignatureOverlap);
  }
}

bool IsSafeEntryName(std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == '\\' || name[0] == '/') return false;       // rooted or UNC
  if (name.find(':') != std::string_view::npos) return false;  // drive or stream
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "..") return false;
    // Windows drops trailing dots and spaces, so "..." or ".. " would also climb.
    if (part.find_first_not_of(". ") == std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

bool IsPlainFileName(std::string_view name) {
  return IsSafeEntryName(name) && name.find_first_of("\\/") == std::string_view::npos;
}

namespace {

const char kNullTarget[] = "\x01<decode into nothing>";

struct TMsFile;

}  // namespace

struct TCabExtractor::TImpl {
  struct TSys {
    mspack_system sys;  // first member: the callbacks recover the TImpl from it
    TImpl* impl;
  } sys{};
  TFileLayer& files;
  mscab_decompressor* cabd = nullptr;
  std::string path;
  std::string firstCabinet;  // path of the cabinet that uses the signature index
  int32_t index = 0;
  uint8_t scramble = 0;
  bool decodeSkipped = true;

  // State of one Enumerate.
  TUnpackSink* sink = nullptr;
  bool extracting = false;   // archive handles opened now read data blocks
  bool stopped = false;      // a notification answered -1
  bool outputFailed = false;
  bool noSignature = false;
  TUnpackFileRecord* entry = nullptr;
  std::string error;
  // Paths of the opened cabinets: the decompressor keeps pointers to them.
  std::deque<std::string> cabinetPaths;

  explicit TImpl(TFileLayer& f) : files(f) {}
  bool Enumerate(TUnpackSink& sink);
  mscabd_cabinet* OpenCabinet(std::string& folder, const std::string& name, bool first);
};

namespace {

struct TMsFile {
  enum TKind { Archive, Output, Null } kind = Null;
  TCabExtractor::TImpl* owner = nullptr;
  std::unique_ptr<TFile> file;
  int64_t base = 0;
  bool dataHandle = false;
  bool expectPayload = false;
  uint32_t written = 0;
};

using TImpl = TCabExtractor::TImpl;

TImpl* ImplOf(mspack_system* self) { return reinterpret_cast<TImpl::TSys*>(self)->impl; }

mspack_file* SysOpen(mspack_system* self, const char* filename, int mode) {
  TImpl* d = ImplOf(self);
  auto f = std::make_unique<TMsFile>();
  f->owner = d;
  if (mode == MSPACK_SYS_OPEN_READ) {
    f->file = d->files.OpenRead(filename);
    if (!f->file) return nullptr;
    bool first = d->firstCabinet == filename;
    int64_t base = FindCabinetSignature(*f->file, first ? d->index : 0, d->scramble);
    if (base < 0 || !f->file->Seek(base, 0)) {
      d->noSignature = true;
      return nullptr;
    }
    f->kind = TMsFile::Archive;
    f->base = base;
    f->dataHandle = d->extracting;
  } else if (mode == MSPACK_SYS_OPEN_WRITE) {
    if (std::strcmp(filename, kNullTarget) == 0) {
      f->kind = TMsFile::Null;
    } else {
      f->file = d->files.Create(filename);
      if (!f->file) {
        d->outputFailed = true;
        return nullptr;
      }
      f->kind = TMsFile::Output;
    }
  } else {
    return nullptr;
  }
  return reinterpret_cast<mspack_file*>(f.release());
}

void SysClose(mspack_file* file) { delete reinterpret_cast<TMsFile*>(file); }

int SysRead(mspack_file* file, void* buffer, int bytes) {
  auto* f = reinterpret_cast<TMsFile*>(file);
  if (f->kind != TMsFile::Archive || bytes < 0) return -1;
  int64_t n = f->file->Read(buffer, size_t(bytes));
  if (n < 0) return -1;
  TImpl* d = f->owner;
  if (d->scramble) {
    auto* p = static_cast<uint8_t*>(buffer);
    for (int64_t i = 0; i < n; ++i) p[i] ^= d->scramble;
  }
  if (f->dataHandle) {
    // Data block reads alternate: header, payload, header, payload...
    if (f->expectPayload && d->sink) d->sink->Data(buffer, int32_t(n));
    f->expectPayload = !f->expectPayload;
  }
  return int(n);
}

int SysWrite(mspack_file* file, void* buffer, int bytes) {
  auto* f = reinterpret_cast<TMsFile*>(file);
  if (bytes < 0) return -1;
  if (f->kind == TMsFile::Null) return bytes;
  if (f->kind != TMsFile::Output) return -1;
  TImpl* d = f->owner;
  if (d->sink && d->entry) {
    TUnpackProgressRecord rec{d->entry->Name, d->entry->Destination, d->entry->Size, uint32_t(bytes),
                              f->written, buffer};
    if (d->sink->Notify(unProgress, &rec) == -1) {
      d->stopped = true;
      return -1;
    }
  }
  int64_t n = f->file->Write(buffer, size_t(bytes));
  if (n != bytes) {
    d->outputFailed = true;
    return -1;
  }
  f->written += uint32_t(bytes);
  return bytes;
}

int SysSeek(mspack_file* file, off_t offset, int mode) {
  auto* f = reinterpret_cast<TMsFile*>(file);
  if (f->kind != TMsFile::Archive) return -1;
  bool ok;
  switch (mode) {
    case MSPACK_SYS_SEEK_START:
      if (offset < 0) return -1;
      ok = f->file->Seek(f->base + int64_t(offset), 0);
      f->expectPayload = false;  // a new folder starts with a block header
      break;
    case MSPACK_SYS_SEEK_CUR: ok = f->file->Seek(int64_t(offset), 1); break;
    case MSPACK_SYS_SEEK_END: ok = f->file->Seek(int64_t(offset), 2); break;
    default: return -1;
  }
  return ok ? 0 : -1;
}

off_t SysTell(mspack_file* file) {
  auto* f = reinterpret_cast<TMsFile*>(file);
  if (f->kind != TMsFile::Archive) return -1;
  int64_t pos = f->file->Tell();
  return pos < 0 ? off_t(-1) : off_t(pos - f->base);
}

void SysMessage(mspack_file*, const char*, ...) {}
void* SysAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void SysFree(void* p) { std::free(p); }
void SysCopy(void* src, void* dst, size_t bytes) { std::memmove(dst, src, bytes); }

const char* MspackError(int code) {
  switch (code) {
    case MSPACK_ERR_OPEN: return "cannot open file";
    case MSPACK_ERR_READ: return "read error";
    case MSPACK_ERR_WRITE: return "write error";
    case MSPACK_ERR_SEEK: return "seek error";
    case MSPACK_ERR_NOMEMORY: return "out of memory";
    case MSPACK_ERR_SIGNATURE: return "not a cabinet";
    case MSPACK_ERR_DATAFORMAT: return "corrupt cabinet";
    case MSPACK_ERR_CHECKSUM: return "checksum error (corrupt data or wrong password)";
    case MSPACK_ERR_DECRUNCH: return "decompression error (corrupt data or wrong password)";
    default: return "error";
  }
}

uint32_t DosDateTime(const mscabd_file* f) {
  uint32_t date = uint32_t((f->date_y - 1980) & 0x7F) << 9 | uint32_t(f->date_m & 0x0F) << 5 |
                  uint32_t(f->date_d & 0x1F);
  uint32_t time = uint32_t(f->time_h & 0x1F) << 11 | uint32_t(f->time_m & 0x3F) << 5 |
                  uint32_t((f->time_s / 2) & 0x1F);
  return date << 16 | time;
}

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) {
    folder.clear();
    name = path;
  } else {
    folder = path.substr(0, cut + 1);
    name = path.substr(cut + 1);
  }
}

bool SameFileName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x == '/') x = '\\';
    if (y == '/') y = '\\';
    if (std::tolower(static_cast<unsigned char>(x)) != std::tolower(static_cast<unsigned char>(y))) return false;
  }
  return true;
}

void CopyPath(char (&dst)[kUnpackPathSize], const std::string& src) {
  size_t n = std::min(src.size(), size_t(kUnpackPathSize - 1));
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

}  // namespace

// Opens one cabinet of the set; when it cannot be opened (missing or unreadable), asks the
// engine for its folder (notification 4) until it opens or the answer is -1.
mscabd_cabinet* TImpl::OpenCabinet(std::string& folder, const std::string& name, bool first) {
  for (int attempt = 0;; ++attempt) {
    const std::string& full = cabinetPaths.emplace_back(folder + name);
    if (first) firstCabinet = full;
    noSignature = false;
    mscabd_cabinet* cab = cabd->open(cabd, full.c_str());
    if (cab) return cab;
    int err = cabd->last_error(cabd);
    if (noSignature || err == MSPACK_ERR_SIGNATURE || err == MSPACK_ERR_DATAFORMAT ||
        err == MSPACK_ERR_CHECKSUM || err == MSPACK_ERR_NOMEMORY) {
      error = full + ": " + (noSignature ? "no cabinet signature found" : MspackError(err));
      return nullptr;
    }
    // A set that is never found must end: the engine answers until it gives up, but a
    // folder that holds an unreadable file would otherwise be offered forever.
    if (attempt >= 64) {
      error = full + ": " + MspackError(err);
      return nullptr;
    }
    TUnpackCabinetRecord rec{};
    rec.CabinetName = name.c_str();
    CopyPath(rec.Folder, folder);
    if (sink->Notify(unNeedCabinet, &rec) == -1) {
      error = full + ": " + MspackError(err);
      return nullptr;
    }
    folder = WithTrailingSeparator(rec.Folder);
  }
}

bool TImpl::Enumerate(TUnpackSink& s) {
  sink = &s;
  stopped = outputFailed = false;
  error.clear();
  cabinetPaths.clear();
  std::string folder, name;
  SplitPath(path, folder, name);

  std::vector<mscabd_cabinet*> cabs;
  struct TCloser {
    TImpl* d;
    std::vector<mscabd_cabinet*>& cabs;
    ~TCloser() {
      // Closing the first cabinet frees the whole set appended to it.
      if (!cabs.empty()) d->cabd->close(d->cabd, cabs.front());
      d->sink = nullptr;
      d->entry = nullptr;
    }
  } closer{this, cabs};

  mscabd_cabinet* first = OpenCabinet(folder, name, true);
  if (!first) return false;
  cabs.push_back(first);
  std::vector<std::string> folders{folder};  // the cabinets' folders, kept alive

  // Appends the next cabinet of the set: looked up in the folder where the last one was
  // found, then in the package's folder, and only then asked for.
  auto appendNext = [&]() -> bool {
    mscabd_cabinet* last = cabs.back();
    if (!IsPlainFileName(last->nextname ? last->nextname : "")) {
      error = std::string("the next cabinet \"") + (last->nextname ? last->nextname : "") +
              "\" is not a plain file name";
      return false;
    }
    std::string nextFolder = folders.back();
    if (!files.Exists(nextFolder + last->nextname) && files.Exists(folders.front() + last->nextname))
      nextFolder = folders.front();
    // A cabinet that names itself, or an earlier one, as the next would make the set endless.
    for (const std::string& opened : cabinetPaths)
      if (SameFileName(opened, nextFolder + last->nextname)) {
        error = nextFolder + last->nextname + ": the cabinet set loops back to this cabinet";
        return false;
      }
    mscabd_cabinet* next = OpenCabinet(nextFolder, last->nextname, false);
    if (!next) return false;
    int err = cabd->append(cabd, last, next);
    if (err != MSPACK_ERR_OK) {
      error = nextFolder + last->nextname + ": does not continue the cabinet set (" + MspackError(err) + ")";
      cabd->close(cabd, next);
      return false;
    }
    cabs.push_back(next);
    folders.push_back(nextFolder);
    return true;
  };
  auto lastFolder = [&]() {
    mscabd_folder* f = cabs.back()->folders;
    while (f && f->next) f = f->next;
    return f;
  };

  mscabd_file* prev = nullptr;
  mscabd_file* file = first->files;
  for (;;) {
    if (!file) {
      if (!(cabs.back()->flags & MSCAB_HDR_NEXTCAB)) break;
      if (!appendNext()) return false;
      file = prev ? prev->next : first->files;
      continue;
    }
    if (!IsSafeEntryName(file->filename)) {
      error = std::string("unsafe entry name \"") + file->filename + "\" (it would leave the target folder)";
      return false;
    }
    TUnpackFileRecord rec{};
    rec.Name = file->filename;
    rec.Size = file->length;
    rec.DateTime = DosDateTime(file);
    rec.Attributes = uint32_t(file->attribs);
    int32_t answer = sink->Notify(unBeforeFile, &rec);
    if (answer == -1) return true;
    // The entry's folder may continue in the next cabinet: join it first.
    while ((cabs.back()->flags & MSCAB_HDR_NEXTCAB) && file->folder == lastFolder())
      if (!appendNext()) return false;
    rec.Destination[kUnpackPathSize - 1] = 0;
    bool write = answer == 1 && rec.Destination[0] != 0;
    if (!write && !decodeSkipped) {
      prev = file;
      file = file->next;
      continue;
    }
    entry = &rec;
    extracting = true;
    int err = cabd->extract(cabd, file, write ? rec.Destination : kNullTarget);
    extracting = false;
    entry = nullptr;
    if (stopped) return true;
    if (err != MSPACK_ERR_OK) {
      if (outputFailed)
        error = std::string(rec.Destination) + ": cannot write the file";
      else
        error = std::string(file->filename) + ": " + MspackError(err);
      return false;
    }
    if (write) {
      files.SetTimeAndAttributes(rec.Destination, uint16_t(rec.DateTime >> 16), uint16_t(rec.DateTime),
                                 rec.Attributes & kUnpackAttributeMask);
      if (sink->Notify(unAfterFile, &rec) == -1) return true;
    }
    prev = file;
    file = file->next;
  }
  return true;
}

TCabExtractor::TCabExtractor(TFileLayer& files) : impl_(std::make_unique<TImpl>(files)) {
  mspack_system& s = impl_->sys.sys;
  s.open = SysOpen;
  s.close = SysClose;
  s.read = SysRead;
  s.write = SysWrite;
  s.seek = SysSeek;
  s.tell = SysTell;
  s.message = SysMessage;
  s.alloc = SysAlloc;
  s.free = SysFree;
  s.copy = SysCopy;
  s.null_ptr = nullptr;
  impl_->sys.impl = impl_.get();
}

TCabExtractor::~TCabExtractor() { Close(); }

bool TCabExtractor::Open(const std::string& path, int32_t signatureIndex, bool scrambled) {
  Close();
  int selftest;
  MSPACK_SYS_SELFTEST(selftest);
  if (selftest != MSPACK_ERR_OK) return false;
  impl_->path = path;
  impl_->index = signatureIndex;
  impl_->scramble = scrambled ? settings::kScrambleByte : 0;
  impl_->cabd = mspack_create_cab_decompressor(&impl_->sys.sys);
  return impl_->cabd != nullptr;
}

bool TCabExtractor::Enumerate(TUnpackSink& sink) {
  if (!impl_->cabd) {
    impl_->error = "the extractor is not open";
    return false;
  }
  return impl_->Enumerate(sink);
}

void TCabExtractor::Close() {
  if (impl_->cabd) mspack_destroy_cab_decompressor(impl_->cabd);
  impl_->cabd = nullptr;
}

void TCabExtractor::SetDecodeSkipped(bool decode) { impl_->decodeSkipped = decode; }

const std::string& TCabExtractor::LastError() const { return impl_->error; }

}  // namespace ky
