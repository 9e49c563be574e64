// The setup program's handler of an exception that nothing caught. The run-time's default one
// names the exception through its demangler (46 KB) on a console this program does not have;
// this one ends the process the same way, without it.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
