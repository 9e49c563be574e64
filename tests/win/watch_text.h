// Text of the watcher's log and reply lines: tab, line breaks and the backslash escaped, so that
// one window's text stays one field of one line.
#pragma once

#include <string>

inline std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}
