// The reads of the process-wide INI cache (sys/inicache.h): entries, sections and keys as the
// cached object of the file holds them (unsaved changes included). Each read holds the cache's
// lock; a file that cannot be opened throws EInOutError.
#pragma once

#include <string>

#include "sys/stringlist.h"

namespace ky {

std::string IniReadString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def);
void IniReadSections(const std::string& file, StringList& list);
void IniReadKeys(const std::string& file, const std::string& section, StringList& list);
void IniReadSectionValues(const std::string& file, const std::string& section, StringList& list);

// True when the cache holds an object for the file (for tests).
bool IniIsCached(const std::string& file);

}  // namespace ky
