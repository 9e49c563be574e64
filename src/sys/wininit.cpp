/*
 * Works out the text and entries of "wininit.ini" in memory, without touching a file. Two flags
 * follow the copying of old lines: whether the section was seen and whether the entries are in.
 */
#include "sys/wininit.h"

#include "sys/paths.h"
#include "sys/regtext.h"

namespace ky {

static std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string RewriteWininit(const std::string* oldText, const std::vector<std::string>& entries) {
  std::string out;
  auto put = [&out](const std::string& line) {
    out += line;
    out += "\r\n";
  };
  auto putEntries = [&] {
    for (const auto& e : entries) put(e);
  };
  bool found = false, written = false;
  if (oldText) {
    for (const std::string& raw : SplitTextLines(*oldText)) {
      const std::string line = Trimmed(raw);
      // The entries end the "[Rename]" section: before its first empty line, or before the
      // next section when no empty line separates them.
      if (found && !written && (line.empty() || line.front() == '[')) {
        putEntries();
        written = true;
      }
      put(line);
      // Tested after the line is copied, so that the header's own "[" does not end its section at
      // once. Later sections of that name are copied unchanged.
      if (!found && SameText(line, "[Rename]")) found = true;
    }
    // The section ran to the end of the text with nothing to close it.
    if (found && !written) putEntries();
  }
  if (!found) {
    put("[Rename]");
    putEntries();
  }
  return out;
}

std::vector<std::string> WininitEntries(const std::string& shortSource, const std::string& shortTarget) {
  if (shortTarget.empty()) return {"NUL=" + shortSource};
  // The order matters: the old target is deleted first, which frees its name for the source.
  return {"NUL=" + shortTarget, shortTarget + "=" + shortSource};
}

}  // namespace ky
