// Small text helpers of the expression layer: case-insensitive comparison of names.
#pragma once

#include <string>
#include <string_view>

namespace ky {

// ASCII letters fold to upper case; every other byte stays as it is.
inline char UpperChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Equality without regard to the case of ASCII letters.
inline bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}

// A text is true exactly when its first character is "1".
inline bool IsTrueText(std::string_view text) { return !text.empty() && text[0] == '1'; }

inline const char* BoolText(bool value) { return value ? "1" : "0"; }

}  // namespace ky
