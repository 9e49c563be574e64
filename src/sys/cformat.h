// snprintf through the system's C library. On Windows the C++ run-time turns std::snprintf
// into its own formatter (with its floating-point conversion, some 15 KB of the program); the
// C library's _vsnprintf (declared by <cstdio>) formats the same for what this program writes. The result is always
// terminated; the count written, or -1 when the buffer was too small.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace ky {

#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
inline int FormatC(char* buffer, size_t size, const char* format, ...) {
  if (size == 0) return -1;
  va_list args;
  va_start(args, format);
#ifdef _WIN32
  int n = _vsnprintf(buffer, size, format, args);
  if (n < 0 || size_t(n) >= size) {
    buffer[size - 1] = '\0';
    n = -1;
  }
#else
  int n = std::vsnprintf(buffer, size, format, args);
  if (n >= 0 && size_t(n) >= size) n = -1;
#endif
  va_end(args);
  return n;
}

}  // namespace ky
