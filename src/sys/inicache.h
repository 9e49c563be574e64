// The INI cache: one TztIniFile per file name as the callers pass it (upper-cased), so that
// many entries written into one file cost one read and one write. Changes reach the disk when
// the file is released (Release, ReleaseAll, the end of the cache). Every operation holds the
// cache's lock. The engine context owns the run's cache and hands it to the systems that read
// and write INI files; a test makes its own.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sys/inifile.h"

namespace ky {

// The settings used for every object the cache creates (all on by default; the engine
// switches StripQuotes off).
struct IniSettings {
  bool SkipComments = true;
  bool SkipNoEquals = true;
  bool TrimEquals = true;
  bool StripQuotes = true;
};

// The Windows file access of TztIniFile: CreateFileA handles with the layer's sharing rules
// (it holds no state).
IniFileSystem& WinIniFileSystem();

class TIniCache {
public:
  explicit TIniCache(IniFileSystem& fs = WinIniFileSystem()) : fs_(fs) {}
  // Writes every object out.
  ~TIniCache();
  TIniCache(const TIniCache&) = delete;
  TIniCache& operator=(const TIniCache&) = delete;

  IniSettings Settings;

  // The cached object of the file (created on first use). A read-only object is replaced by a
  // writable one on the first open for writing. Throws EInOutError when the file cannot be
  // opened.
  TztIniFile* Open(const std::string& file, bool forReading);

  std::string ReadString(const std::string& file, const std::string& section, const std::string& key,
                         const std::string& def);
  void ReadSections(const std::string& file, StringList& list);
  void ReadKeys(const std::string& file, const std::string& section, StringList& list);
  void ReadSectionValues(const std::string& file, const std::string& section, StringList& list);
  bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value);
  // WriteString with the object's append mode on for this one write: the key is added at the
  // end of the section without looking for an existing one.
  bool AppendString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value);
  void DeleteKey(const std::string& file, const std::string& section, const std::string& key);
  void EraseSection(const std::string& file, const std::string& section);
  // Writes out and forgets the file's object.
  void Release(const std::string& file);
  // Writes out and forgets every object.
  void ReleaseAll();
  // Removes the file from the cache without writing its changes.
  void Discard(const std::string& file);
  // True when the cache holds an object for the file.
  bool IsCached(const std::string& file);

private:
  IniFileSystem& fs_;
  std::recursive_mutex lock_;
  std::map<std::string, std::unique_ptr<TztIniFile>> files_;
};

}  // namespace ky
