// The few pieces of the C++ run-time the wizard uses, without exceptions: memory comes from
// the C heap, and the error paths of the standard containers end the process. Defining them
// here keeps the library's exception machinery (and the threads library it needs) out of the
// DLL.
#include <stdlib.h>

#include <cstddef>
#include <new>

void* operator new(std::size_t n) {
  void* p = malloc(n ? n : 1);
  if (!p) abort();
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, std::size_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t) noexcept { free(p); }

namespace std {
void __throw_length_error(const char*) { abort(); }
void __throw_logic_error(const char*) { abort(); }
void __throw_out_of_range(const char*) { abort(); }
void __throw_out_of_range_fmt(const char*, ...) { abort(); }
void __throw_invalid_argument(const char*) { abort(); }
void __throw_bad_alloc() { abort(); }
void __throw_bad_array_new_length() { abort(); }
}  // namespace std

extern "C" void __cxa_pure_virtual() { abort(); }
