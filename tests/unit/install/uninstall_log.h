// An install log held as text sections for the uninstall-data tests: sections and keys in
// the order given, read back through TLogReader.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "install/uninstalldata.h"
#include "sys/paths.h"

namespace ky::test {

// This stands in for an install log on disk, answering the reader interface from lists and maps
// that a test fills. Sections and keys keep the order in which they were added, because code
// reading a log may depend on it. The file name is ignored for the sections, so the object
// represents a single log; only iniEntries tells files apart.
class MapLog : public TLogReader {
public:
  using Section = std::pair<std::string, std::vector<std::pair<std::string, std::string>>>;
  std::vector<Section> sections;
  std::map<std::string, std::string> environment;  // "S:"/"U:" + name
  std::map<std::string, std::string> iniEntries;   // "file|section|key"
  bool exists = true;

  void Add(const std::string& section, std::vector<std::pair<std::string, std::string>> entries) {
    sections.emplace_back(section, std::move(entries));
  }

  bool Exists(const std::string&) override { return exists; }
  StringList Sections(const std::string&) override {
    StringList list;
    for (const auto& s : sections) list.push_back(s.first);
    return list;
  }
  StringList Keys(const std::string&, const std::string& section) override {
    StringList list;
    // The search goes on after a match, so sections of the same name give their keys together.
    for (const auto& s : sections)
      if (SameText(s.first, section))
        for (const auto& e : s.second) list.push_back(e.first);
    return list;
  }
  std::string Read(const std::string& file, const std::string& section, const std::string& key) override {
    // The log sections come first, ignoring case, and the first matching key wins. Only then is
    // iniEntries searched, where file, section and key must match exactly. A missing entry reads
    // as an empty string, just like an empty value.
    for (const auto& s : sections)
      if (SameText(s.first, section))
        for (const auto& e : s.second)
          if (SameText(e.first, key)) return e.second;
    auto it = iniEntries.find(file + "|" + section + "|" + key);
    return it == iniEntries.end() ? std::string() : it->second;
  }
  std::string EnvVar(const std::string& name, bool system) override {
    auto it = environment.find((system ? "S:" : "U:") + name);
    return it == environment.end() ? std::string() : it->second;
  }
};

}  // namespace ky::test
