// Small text helpers of the expression layer: case-insensitive comparison of names.
#pragma once

#include <string>
#include <string_view>

#include "sys/paths.h"  // SameText

namespace ky {

// ASCII letters fold to upper case; every other byte stays as it is.
inline char UpperChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}


// A text is true exactly when its first character is "1".
inline bool IsTrueText(std::string_view text) { return !text.empty() && text[0] == '1'; }

inline const char* BoolText(bool value) { return value ? "1" : "0"; }

}  // namespace ky
