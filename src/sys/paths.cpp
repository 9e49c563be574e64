/*
 * Cuts and joins path strings as plain text, without asking the file system. A backslash or a
 * colon ends the folder part; a forward slash does not. Folder and file name come from the same
 * delimiter search, so the two joined give back the input. Case folding touches ASCII letters
 * alone and leaves other bytes as they are.
 */
#include "sys/paths.h"

#include <cctype>

namespace ky {

std::string Unquote(const std::string& text) {
  if (text.empty() || text[0] != '"') return text;
  std::string out;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '"') {
      // A doubled quote stands for one: "a""b"c gives a"b, and the c after the closing quote is
      // dropped.
      if (i + 1 < text.size() && text[i + 1] == '"') {
        out += '"';
        ++i;
      } else {
        break;  // closing quote: the rest is ignored
      }
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string NormalPath(const std::string& path) {
  std::string p = Unquote(path);
  // Empty stays empty; a lone backslash would mean the root folder.
  if (!p.empty() && p.back() != '\\') p += '\\';
  return p;
}

std::string RemoveBackslash(const std::string& path) {
  if (!path.empty() && path.back() == '\\') return path.substr(0, path.size() - 1);
  return path;
}

static size_t LastDelimiter(const std::string& path) {
  size_t pos = path.find_last_of("\\:");
  return pos;
}

std::string ExtractFilePath(const std::string& path) {
  size_t pos = LastDelimiter(path);
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& path) {
  size_t pos = LastDelimiter(path);
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  size_t dot = path.find_last_of(".\\:");
  // The last hit must be the dot: in "a.b\c" it is the backslash, so ".ini" is appended, giving
  // "a.b\c.ini".
  if (dot == std::string::npos || path[dot] != '.') return path + ext;
  return path.substr(0, dot) + ext;
}

namespace {
// ASCII letters only, whatever the C library's locale.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

std::string UpperCase(const std::string& s) {
  std::string r = s;
  for (auto& c : r) c = AsciiUpper(c);
  return r;
}

}  // namespace ky
