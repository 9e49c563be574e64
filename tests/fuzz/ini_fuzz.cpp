// Fuzzes the INI parser and writer: any input loads, every operation keeps the object sound,
// and a written file loads back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sys/inifile.h"

using ky::StringList;
using ky::TztIniFile;

static std::string Part(const std::string& s, size_t pos, size_t n) {
  return pos < s.size() ? s.substr(pos, n) : std::string();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // Quotes are stripped once only, so the round trip holds with StripQuotes off.
  const bool strip = (flags & 8) != 0;
  TztIniFile ini("", false, flags & 1, flags & 2, flags & 4, strip, ky::StdIniFileSystem());
  ini.LoadFromText(text);
  const std::string saved = ini.SaveToText();
  if (!strip) {
    TztIniFile again("", false, flags & 1, flags & 2, flags & 4, false, ky::StdIniFileSystem());
    again.LoadFromText(saved);
    if (again.SaveToText() != saved) std::abort();
  }

  // Operations named by the input itself.
  StringList sections;
  ini.ReadSections(sections);
  for (const auto& s : sections) {
    StringList keys, values;
    ini.ReadSection(s, keys);
    ini.ReadSectionValues(s, values);
    for (const auto& k : keys) {
      ini.ReadString(s, k, "");
      ini.ReadInteger(s, k, 0);
    }
    if (!keys.empty()) {
      ini.WriteString(s, keys.front(), "v");
      ini.DeleteKey(s, keys.back());
    }
  }
  ini.AppendMode = (flags & 16) != 0;
  ini.WriteString(Part(text, 0, 8), Part(text, 8, 8), Part(text, 16, 8));
  ini.WriteSectionValues("w", StringList{Part(text, 0, 12), Part(text, 12, 12)});
  if (!sections.empty()) ini.EraseSection(sections.back());
  ini.ReadString(Part(text, 0, 4), Part(text, 4, 4), "");
  StringList all;
  ini.GetStrings(all);
  ini.SaveToText();
  return 0;
}
