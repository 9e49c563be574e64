/*
 * Implements the file layer on the C library. The opening methods hand out a TStdFile, which owns
 * its FILE and closes it when destroyed, while the remaining methods work on paths.
 * SetTimeAndAttributes therefore belongs after the file object is gone, because data flushed at
 * closing would change the time again.
 */
#include "package/file_layer.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <ctime>

#ifdef _WIN32
#include <io.h>
#include <sys/utime.h>
#else
#include <unistd.h>
#include <utime.h>
#endif

namespace ky {
namespace {

class TStdFile : public TFile {
public:
  explicit TStdFile(std::FILE* f) : f_(f) {}
  ~TStdFile() override { std::fclose(f_); }
  int64_t Read(void* buffer, size_t size) override {
    size_t n = std::fread(buffer, 1, size, f_);
    // A short count alone is no error, since it also occurs at the end of the file; ferror tells
    // the two apart.
    return n < size && std::ferror(f_) ? -1 : int64_t(n);
  }
  int64_t Write(const void* buffer, size_t size) override {
    size_t n = std::fwrite(buffer, 1, size, f_);
    // A partial write, as on a full disk, counts as a failure even though some bytes were stored.
    return n < size ? -1 : int64_t(n);
  }
  bool Seek(int64_t offset, int origin) override {
    static const int kOrigin[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // The origin indexes the table below, so it is checked first.
    if (origin < 0 || origin > 2) return false;
#ifdef _WIN32
    return _fseeki64(f_, offset, kOrigin[origin]) == 0;
#else
    return fseeko(f_, off_t(offset), kOrigin[origin]) == 0;
#endif
  }
  int64_t Tell() override {
#ifdef _WIN32
    return _ftelli64(f_);
#else
    return int64_t(ftello(f_));
#endif
  }
  // Measures by seeking to the end, then returns to the old position so that a read in progress
  // can go on.
  int64_t Size() override {
    int64_t here = Tell();
    if (here < 0 || !Seek(0, 2)) return -1;
    int64_t size = Tell();
    Seek(here, 0);
    return size;
  }

private:
  std::FILE* f_;
};

class TStdFileLayer : public TFileLayer {
public:
  std::unique_ptr<TFile> OpenRead(const std::string& path) override {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    return std::make_unique<TStdFile>(f);
  }
  std::unique_ptr<TFile> Create(const std::string& path) override {
    // An existing read-only target is replaced too.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG) {
#ifdef _WIN32
      _chmod(path.c_str(), _S_IREAD | _S_IWRITE);
#else
      chmod(path.c_str(), st.st_mode | S_IWUSR);
#endif
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    return std::make_unique<TStdFile>(f);
  }
  std::unique_ptr<TFile> OpenExisting(const std::string& path, uint32_t size, uint32_t& attributes) override {
    struct stat st;
    // Each test guards the promise of an exact, writable, regular file; the "r+b" mode below then
    // keeps the content, where "wb" would empty it.
    if (stat(path.c_str(), &st) != 0 || (st.st_mode & S_IFMT) != S_IFREG || !(st.st_mode & S_IWUSR) ||
        uint64_t(st.st_size) != size)
      return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) return nullptr;
    attributes = 0;  // the C library knows only the read-only bit, which such a file lacks
    return std::make_unique<TStdFile>(f);
  }
  bool Exists(const std::string& path) override {
    struct stat st;
    // A folder does not count, as only regular files pass the mode test.
    return !path.empty() && stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG;
  }
  bool SetTimeAndAttributes(const std::string& path, uint16_t dosDate, uint16_t dosTime,
                            uint32_t attributes) override {
    std::tm t{};
    // The date holds years since 1980, month and day in 7, 4 and 5 bits, while tm counts years
    // from 1900 and months from 0. For example 0x5821 gives 44, 1 and 1, so tm_year is 124 and
    // tm_mon 0: 1 January 2024.
    t.tm_year = ((dosDate >> 9) & 0x7F) + 80;
    t.tm_mon = ((dosDate >> 5) & 0x0F) - 1;
    t.tm_mday = dosDate & 0x1F;
    t.tm_hour = (dosTime >> 11) & 0x1F;
    t.tm_min = (dosTime >> 5) & 0x3F;
    // DOS time stores seconds in steps of two, which lets them fit in five bits.
    t.tm_sec = (dosTime & 0x1F) * 2;
    // Lets mktime work out whether daylight saving time applied on that date.
    t.tm_isdst = -1;
    bool ok = true;
    std::time_t when = std::mktime(&t);  // the stored time is local time
    if (when != std::time_t(-1)) {
#ifdef _WIN32
      struct _utimbuf times{when, when};
      // The time is set before the read-only bit below, because _utime needs a writable file.
      ok = _utime(path.c_str(), &times) == 0;
#else
      struct utimbuf times{when, when};
      ok = utime(path.c_str(), &times) == 0;
#endif
    }
    // The C library knows only the read-only bit.
    if (attributes & 0x01) {
      struct stat st;
      if (stat(path.c_str(), &st) == 0) {
#ifdef _WIN32
        ok = _chmod(path.c_str(), _S_IREAD) == 0 && ok;
#else
        ok = chmod(path.c_str(), st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) == 0 && ok;
#endif
      }
    }
    return ok;
  }
};

}  // namespace

TFileLayer& StdFileLayer() {
  static TStdFileLayer layer;
  return layer;
}

char PathSeparator() {
#ifdef _WIN32
  return '\\';
#else
  return '/';
#endif
}

std::string WithTrailingSeparator(const std::string& folder) {
  // Either separator is accepted on every platform, so "a/" gets no second one on Windows.
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder;
  return folder + PathSeparator();
}

}  // namespace ky

namespace ky {
bool LoadWholeFile(TFileLayer& files, const std::string& path, std::string& content) {
  content.clear();
  auto f = files.OpenRead(path);
  if (!f) return false;
  int64_t size = f->Size();
  if (size < 0) return false;
  content.resize(size_t(size));
  // An empty file succeeds without a read. After a short read content still has its full length,
  // so only the return value tells that it is incomplete.
  return size == 0 || f->Read(content.data(), content.size()) == size;
}
}  // namespace ky
