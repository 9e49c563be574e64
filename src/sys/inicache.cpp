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
    if (!GetFileSizeEx(h_.get(), &size) || size.QuadPart > 0x7FFFFFFF) return false;
    if (SetFilePointer(h_.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    content.assign(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < content.size()) {
      DWORD n = 0;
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
    return SetEndOfFile(h_.get()) != 0;
  }

private:
  WinHandle h_;
};

class WinIniFs : public IniFileSystem {
public:
  std::string WindowsFolder() override {
    char buf[MAX_PATH + 1] = {};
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
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WinIniHandle>(h);
  }
};

// The cache and its lock. The holder writes every object out when the process ends.
struct Cache {
  std::recursive_mutex lock;
  std::map<std::string, std::unique_ptr<TztIniFile>> files;
  ~Cache() {
    for (auto& [key, ini] : files) ini.reset();
  }
};

// The cache key: the name as passed, upper-cased in the system code page.
std::string CacheKey(const std::string& file) {
  std::string key = file;
  if (!key.empty()) CharUpperBuffA(key.data(), static_cast<DWORD>(key.size()));
  return key;
}

Cache& TheCache() {
  // The file system object must outlive the cache: both are function statics, the file
  // system constructed first, so destroyed last.
  WinIniFileSystem();
  static Cache cache;
  return cache;
}

}  // namespace

IniSettings& IniDefaults() {
  static IniSettings settings;
  return settings;
}

IniFileSystem& WinIniFileSystem() {
  static WinIniFs fs;
  return fs;
}

TztIniFile* IniOpen(const std::string& file, bool forReading) {
  Cache& c = TheCache();
  std::lock_guard<std::recursive_mutex> g(c.lock);
  const std::string key = CacheKey(file);
  auto it = c.files.find(key);
  if (it != c.files.end() && it->second->ReadOnly() && !forReading) {
    c.files.erase(it);  // a read-only object has nothing to write
    it = c.files.end();
  }
  if (it != c.files.end()) return it->second.get();
  const IniSettings& s = IniDefaults();
  auto ini = std::make_unique<TztIniFile>(file, forReading, s.SkipComments, s.SkipNoEquals, s.TrimEquals,
                                          s.StripQuotes, WinIniFileSystem());
  TztIniFile* result = ini.get();
  c.files.emplace(key, std::move(ini));
  return result;
}

std::string IniReadString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def) {
  std::lock_guard<std::recursive_mutex> g(TheCache().lock);
  return IniOpen(file, true)->ReadString(section, key, def);
}

void IniReadSections(const std::string& file, StringList& list) {
  std::lock_guard<std::recursive_mutex> g(TheCache().lock);
  IniOpen(file, true)->ReadSections(list);
}

void IniReadKeys(const std::string& file, const std::string& section, StringList& list) {
  std::lock_guard<std::recursive_mutex> g(TheCache().lock);
  IniOpen(file, true)->ReadSection(section, list);
}

void IniReadSectionValues(const std::string& file, const std::string& section, StringList& list) {
  std::lock_guard<std::recursive_mutex> g(TheCache().lock);
  IniOpen(file, true)->ReadSectionValues(section, list);
}

bool IniWriteString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) {
  std::lock_guard<std::recursive_mutex> g(TheCache().lock);
  IniOpen(file, false)->WriteString(section, key, value);
  return true;
}

bool IniAppendString(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& value) {
  std::lock_guard<std::recursive_mutex> g(TheCache().lock);
  TztIniFile* ini = IniOpen(file, false);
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

void IniDeleteKey(const std::string& file, const std::string& section, const std::string& key) {
  std::lock_guard<std::recursive_mutex> g(TheCache().lock);
  IniOpen(file, false)->DeleteKey(section, key);
}

void IniEraseSection(const std::string& file, const std::string& section) {
  std::lock_guard<std::recursive_mutex> g(TheCache().lock);
  IniOpen(file, false)->EraseSection(section);
}

void IniRelease(const std::string& file) {
  Cache& c = TheCache();
  std::lock_guard<std::recursive_mutex> g(c.lock);
  auto it = c.files.find(CacheKey(file));
  if (it == c.files.end()) return;
  std::unique_ptr<TztIniFile> ini = std::move(it->second);
  c.files.erase(it);
  ini.reset();  // writes the file out
}

void IniDiscard(const std::string& file) {
  Cache& c = TheCache();
  std::lock_guard<std::recursive_mutex> g(c.lock);
  auto it = c.files.find(CacheKey(file));
  if (it == c.files.end()) return;
  it->second->DiscardChanges();
  c.files.erase(it);
}

void IniReleaseAll() {
  Cache& c = TheCache();
  std::lock_guard<std::recursive_mutex> g(c.lock);
  for (auto& [key, ini] : c.files) ini.reset();
  c.files.clear();
}

bool IniIsCached(const std::string& file) {
  Cache& c = TheCache();
  std::lock_guard<std::recursive_mutex> g(c.lock);
  return c.files.count(CacheKey(file)) != 0;
}

}  // namespace ky
