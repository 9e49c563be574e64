// The number of the running test process: part of the names of scratch folders that live in a
// temporary folder other runs on the machine use too.
#pragma once

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace ky {

inline int ProcessNumber() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

}  // namespace ky
