// The process-wide INI cache: one TztIniFile per file name as the callers pass it
// (upper-cased), so that many entries written into one file cost one read and one write.
// Changes reach the disk when the file is released (IniRelease, IniReleaseAll, end of the
// process). Every operation holds the layer's lock. The reads alone are in sys/iniquery.h
// (included here).
#pragma once

#include <string>

#include "sys/inifile.h"
#include "sys/iniquery.h"

namespace ky {

// The settings used for every object the cache creates (all on at start; the engine switches
// StripQuotes off at start-up).
struct IniSettings {
  bool SkipComments = true;
  bool SkipNoEquals = true;
  bool TrimEquals = true;
  bool StripQuotes = true;
};
IniSettings& IniDefaults();

// The Windows file access of TztIniFile: CreateFileA handles with the layer's sharing rules.
IniFileSystem& WinIniFileSystem();

// The cached object of the file (created on first use). A read-only object is replaced by a
// writable one on the first open for writing. Throws EInOutError when the file cannot be opened.
TztIniFile* IniOpen(const std::string& file, bool forReading);

bool IniWriteString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value);
// IniWriteString with the object's append mode on for this one write: the key is added at the
// end of the section without looking for an existing one.
bool IniAppendString(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& value);
void IniDeleteKey(const std::string& file, const std::string& section, const std::string& key);
void IniEraseSection(const std::string& file, const std::string& section);
// Writes out and forgets the file's object.
void IniRelease(const std::string& file);
// Writes out and forgets every object.
void IniReleaseAll();
// Removes the file from the cache without writing its changes.
void IniDiscard(const std::string& file);

}  // namespace ky
