/*
 * Folds only the ASCII letters and bases both comparison and sort keys on that folding, so the two
 * give the same order.
 */
#include "sys/textcase.h"

namespace ky {

std::string SystemUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

int SystemCompareText(std::string_view a, std::string_view b) {
  int c = SystemUpperCase(a).compare(SystemUpperCase(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string SystemSortKey(std::string_view text) { return SystemUpperCase(text); }

}  // namespace ky
