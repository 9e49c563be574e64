/*
 * Runs a counted loop on several threads. The workers draw indices from one shared counter, so a
 * thread that gets short pieces simply takes more of them. The first exception is kept under a
 * lock, and a flag stops the others from drawing further indices.
 */
#include "kypack/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ky::kypack {

unsigned WorkerCount(unsigned jobs) {
  if (jobs) return jobs;
  unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& work) {
  if (threads <= 1 || count <= 1) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto run = [&] {
    for (;;) {
      if (failed.load(std::memory_order_relaxed)) return;
      size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return;
      try {
        work(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failureLock);
        if (!failure) failure = std::current_exception();
        failed = true;
      }
    }
  };
  std::vector<std::thread> pool;
  // The calling thread works too, and more threads than items would idle: 8 threads for 3 items
  // start 2 extra ones.
  const size_t extra = std::min<size_t>(threads, count) - 1;
  pool.reserve(extra);
  for (size_t t = 0; t < extra; ++t) {
    try {
      pool.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // fewer threads than asked for: the ones there do the work
    }
  }
  run();
  for (std::thread& t : pool) t.join();
  // After the joins no worker is left to write failure, so it is read without the lock.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ky::kypack
