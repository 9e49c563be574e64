// Letter case and collation of the system's code page: the upper-case table and the
// case-insensitive ordering the user's locale gives 8-bit texts. The Windows build takes them
// from the system; elsewhere only the ASCII letters fold and texts order byte by byte.
#pragma once

#include <string>
#include <string_view>

namespace ky {

// Every letter replaced by its upper-case form; the length never changes.
std::string SystemUpperCase(std::string_view text);

// -1, 0 or 1 as a sorts before, equal to or after b, letter case ignored.
int SystemCompareText(std::string_view a, std::string_view b);

// A key whose byte order is the order of SystemCompareText (for sorting many texts: one key
// per text instead of one comparison call per pair).
std::string SystemSortKey(std::string_view text);

// Equality of the upper-case forms.
inline bool SystemSameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SystemUpperCase(a) == SystemUpperCase(b);
}

}  // namespace ky
