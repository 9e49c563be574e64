// The C stdio file access of TztIniFile (native builds and tools; no sharing rules).
#include <cstdio>
#include <filesystem>

#include "sys/inifile.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace ky {

namespace {

class StdIniHandle : public IniFileHandle {
public:
  // f must be an open stream, since the destructor closes it unconditionally; Open returns null
  // before it gets here with a failed one.
  explicit StdIniHandle(std::FILE* f) : f_(f) {}
  ~StdIniHandle() override { std::fclose(f_); }
  bool ReadAll(std::string& content) override {
    if (std::fseek(f_, 0, SEEK_END) != 0) return false;
    long size = std::ftell(f_);
    if (size < 0 || std::fseek(f_, 0, SEEK_SET) != 0) return false;
    content.assign(static_cast<size_t>(size), '\0');
    // An empty file succeeds: zero bytes are wanted and zero are read. A short read fails, though
    // content has already been resized.
    return std::fread(content.data(), 1, content.size(), f_) == content.size();
  }
  bool Rewrite(const std::string& content) override {
    if (std::fseek(f_, 0, SEEK_SET) != 0) return false;
    if (std::fwrite(content.data(), 1, content.size(), f_) != content.size()) return false;
    // The cut below works on the descriptor, beneath the stream's buffer, so the buffered bytes
    // must reach the file first.
    if (std::fflush(f_) != 0) return false;
#ifdef _WIN32
    return _chsize(_fileno(f_), static_cast<long>(content.size())) == 0;
#else
    // Without the cut, writing 10 bytes over a 25-byte file would leave the last 15 old bytes
    // behind.
    return ftruncate(fileno(f_), static_cast<off_t>(content.size())) == 0;
#endif
  }

private:
  std::FILE* f_;
};

class StdIniFs : public IniFileSystem {
public:
  std::string WindowsFolder() override { return std::string(); }
  bool FileExists(const std::string& file) override {
    // The error_code overload makes a failed query answer false instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
  }
  void CreateFolder(const std::string& folder) override {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
  }
  std::unique_ptr<IniFileHandle> Open(const std::string& file, IniOpenMode mode) override {
    std::FILE* f = std::fopen(file.c_str(), mode == IniOpenMode::Read ? "rb" : "r+b");
    // "r+b" keeps the content but needs an existing file; "w+b" creates one. Trying "w+b" first
    // would empty an existing file before it could be read.
    if (!f && mode != IniOpenMode::Read) f = std::fopen(file.c_str(), "w+b");
    if (!f) return nullptr;
    return std::make_unique<StdIniHandle>(f);
  }
};

}  // namespace

IniFileSystem& StdIniFileSystem() {
  static StdIniFs fs;
  return fs;
}

}  // namespace ky
