/*
 * Takes upper case, comparison and sort keys from Windows. Comparison and sort keys fall back to
 * the upper-case text when the system call fails or the text is too long for its int length.
 */
#include "sys/textcase.h"

#include <climits>

#include "sys/win.h"

namespace ky {

std::string SystemUpperCase(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out.size() <= static_cast<size_t>(INT_MAX / 2))
    CharUpperBuffA(out.data(), static_cast<DWORD>(out.size()));
  return out;
}

int SystemCompareText(std::string_view a, std::string_view b) {
  if (a.size() <= static_cast<size_t>(INT_MAX / 2) && b.size() <= static_cast<size_t>(INT_MAX / 2)) {
    int r = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                           static_cast<int>(b.size()));
    // The results 1, 2 and 3 less CSTR_EQUAL (2) become -1, 0 and 1; 0 itself means failure.
    if (r != 0) return r - CSTR_EQUAL;
  }
  int c = SystemUpperCase(a).compare(SystemUpperCase(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string SystemSortKey(std::string_view text) {
  if (!text.empty() && text.size() <= static_cast<size_t>(INT_MAX / 4)) {
    const int n = static_cast<int>(text.size());
    // With no buffer the call only returns the size of the key in bytes.
    const int size = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, text.data(), n, nullptr, 0);
    if (size > 0) {
      std::string key(static_cast<size_t>(size), '\0');
      if (LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, text.data(), n, key.data(), size) > 0) {
        // The size counts the key's terminating zero, which is cut off so that it is not compared.
        key.resize(key.find('\0') == std::string::npos ? key.size() : key.find('\0'));
        return key;
      }
    }
  }
  return SystemUpperCase(text);
}

}  // namespace ky
