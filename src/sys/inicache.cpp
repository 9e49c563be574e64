/*
 * Keeps parsed INI files in memory between calls and supplies the Windows file access they use. An
 * operation takes the lock, finds or creates the object under the upper-cased file name and passes
 * the call on to it. Edits stay in memory until the object is destroyed, because its destructor
 * writes them out; Discard drops them first. The lock has to be recursive, as the operations hold
 * it while calling Open, which takes it again.
 */
#include "sys/inicache.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "sys/faults.h"
#include "sys/fileutils.h"
#include "sys/handles.h"

namespace ky {

namespace {

class WinIniHandle : public IniFileHandle {
public:
  explicit WinIniHandle(HANDLE h) : h_(h) {}
  bool ReadAll(std::string& content) override {
    LARGE_INTEGER size{};
    // An empty file passes: the loop below is skipped and the content stays empty.
    if (!GetFileSizeEx(h_.get(), &size) || size.QuadPart > 0x7FFFFFFF) return false;
    if (SetFilePointer(h_.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    content.assign(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < content.size()) {
      DWORD n = 0;
      // Reads go in pieces of at most 1 MiB: 2,500,000 bytes take 1,048,576 twice and then
      // 402,848. Getting no bytes before the measured size is reached counts as failure.
      DWORD want = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 20));
      if (!ReadFile(h_.get(), content.data() + done, want, &n, nullptr) || n == 0) return false;
      done += n;
    }
    return true;
  }
  bool Rewrite(const std::string& content) override {
    if (SetFilePointer(h_.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    size_t done = 0;
    while (done < content.size()) {
      DWORD n = 0;
      DWORD want = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 20));
      if (!WriteFile(h_.get(), content.data() + done, want, &n, nullptr) || n == 0) return false;
      done += n;
    }
    // Cuts the file at the current position; without it the tail of a longer old content would
    // remain after the new text.
    return SetEndOfFile(h_.get()) != 0;
  }

private:
  WinHandle h_;
};

class WinIniFs : public IniFileSystem {
public:
  std::string WindowsFolder() override {
    char buf[MAX_PATH + 1] = {};
    // When the buffer is too small the result is the size needed, not a length, so the check below
    // then uses an empty string.
    UINT n = GetWindowsDirectoryA(buf, MAX_PATH);
    return NormalPath(std::string(buf, n < MAX_PATH ? n : 0));
  }
  bool FileExists(const std::string& file) override { return ky::FileExists(file); }
  void CreateFolder(const std::string& folder) override { ky::CreateFolder(folder); }
  std::unique_ptr<IniFileHandle> Open(const std::string& file, IniOpenMode mode) override {
    if (FaultInjected(FaultPoint::IniFileOpen, file)) return nullptr;
    DWORD access = 0, share = 0, disposition = 0;
    switch (mode) {
      case IniOpenMode::Read:
        // Sharing for writing lets a reader open a file that a writable object still holds; the
        // writing modes refuse a second writer.
        access = GENERIC_READ, share = FILE_SHARE_READ | FILE_SHARE_WRITE, disposition = OPEN_EXISTING;
        break;
      case IniOpenMode::ReadWrite:
        access = GENERIC_READ | GENERIC_WRITE, share = FILE_SHARE_READ, disposition = OPEN_ALWAYS;
        break;
      case IniOpenMode::Write:
        access = GENERIC_WRITE, share = FILE_SHARE_READ, disposition = OPEN_ALWAYS;
        break;
    }
    HANDLE h = CreateFileA(file.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA reports failure with INVALID_HANDLE_VALUE, which callers get as null.
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WinIniHandle>(h);
  }
};

// The cache key: the name as passed, upper-cased in the system code page.
std::string CacheKey(const std::string& file) {
  // Only letter case is evened out: "a.ini" and "A.INI" share an entry, "a.ini" and ".\a.ini" do
  // not.
  std::string key = file;
  if (!key.empty()) CharUpperBuffA(key.data(), static_cast<DWORD>(key.size()));
  return key;
}

}  // namespace

IniFileSystem& WinIniFileSystem() {
  static WinIniFs fs;
  return fs;
}

TIniCache::~TIniCache() {
  // Each reset runs the object's destructor, which writes through fs_, so the file system must
  // outlive the cache.
  for (auto& [key, ini] : files_) ini.reset();
}

// The cache keeps ownership: the pointer dies with Release, Discard, ReleaseAll or the switch from
// a read-only to a writable object. A writable object also serves reads.
TztIniFile* TIniCache::Open(const std::string& file, bool forReading) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  const std::string key = CacheKey(file);
  auto it = files_.find(key);
  if (it != files_.end() && it->second->ReadOnly() && !forReading) {
    files_.erase(it);  // a read-only object has nothing to write
    it = files_.end();
  }
  if (it != files_.end()) return it->second.get();
  // Settings are applied at creation only; changing them leaves objects already cached as they
  // are.
  const IniSettings& s = Settings;
  // If the constructor throws, nothing has been stored yet, and the next call tries the file
  // again.
  auto ini = std::make_unique<TztIniFile>(file, forReading, s.SkipComments, s.SkipNoEquals, s.TrimEquals,
                                          s.StripQuotes, fs_);
  TztIniFile* result = ini.get();
  files_.emplace(key, std::move(ini));
  return result;
}

std::string TIniCache::ReadString(const std::string& file, const std::string& section, const std::string& key,
                                  const std::string& def) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return Open(file, true)->ReadString(section, key, def);
}

void TIniCache::ReadSections(const std::string& file, StringList& list) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  Open(file, true)->ReadSections(list);
}

void TIniCache::ReadKeys(const std::string& file, const std::string& section, StringList& list) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  Open(file, true)->ReadSection(section, list);
}

void TIniCache::ReadSectionValues(const std::string& file, const std::string& section, StringList& list) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  Open(file, true)->ReadSectionValues(section, list);
}

bool TIniCache::WriteString(const std::string& file, const std::string& section, const std::string& key,
                            const std::string& value) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  Open(file, false)->WriteString(section, key, value);
  // True means the change is held in memory, not that it is on disk.
  return true;
}

bool TIniCache::AppendString(const std::string& file, const std::string& section, const std::string& key,
                             const std::string& value) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  TztIniFile* ini = Open(file, false);
  // The mode belongs to the shared object, so it must be switched off on every way out; left on,
  // later lookups would find no key.
  ini->AppendMode = true;
  try {
    ini->WriteString(section, key, value);
  } catch (...) {
    ini->AppendMode = false;
    throw;
  }
  ini->AppendMode = false;
  return true;
}

void TIniCache::DeleteKey(const std::string& file, const std::string& section, const std::string& key) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  Open(file, false)->DeleteKey(section, key);
}

void TIniCache::EraseSection(const std::string& file, const std::string& section) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  Open(file, false)->EraseSection(section);
}

void TIniCache::Release(const std::string& file) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  auto it = files_.find(CacheKey(file));
  if (it == files_.end()) return;
  std::unique_ptr<TztIniFile> ini = std::move(it->second);
  files_.erase(it);
  // Still under the lock, so no other thread can reopen the file through this cache before the
  // write ends.
  ini.reset();  // writes the file out
}

void TIniCache::Discard(const std::string& file) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  auto it = files_.find(CacheKey(file));
  if (it == files_.end()) return;
  // Must come before the erase, whose destructor call would otherwise write the changes.
  it->second->DiscardChanges();
  files_.erase(it);
}

void TIniCache::ReleaseAll() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  for (auto& [key, ini] : files_) ini.reset();
  files_.clear();
}

bool TIniCache::IsCached(const std::string& file) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return files_.count(CacheKey(file)) != 0;
}

}  // namespace ky
