// Work spread over threads: the packer compresses independent pieces side by side and lays
// them out in order afterwards, so the output does not depend on the number of threads.
#pragma once

#include <cstddef>
#include <functional>

namespace ky::kypack {

// Threads to use for `jobs` (0: one per core).
unsigned WorkerCount(unsigned jobs);

// Calls work(i) for every i below count, on up to `threads` threads (the calling one among
// them). The first exception raised by any call is raised again here once all threads have
// stopped; no new call starts after it.
void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& work);

}  // namespace ky::kypack
