// The progress of a build on a terminal: the files and bytes packed and a bar, shown once the
// build has taken more than a moment and redrawn a few times a second. A meter that is not
// enabled (the output is no terminal) prints nothing at all.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace ky::kypack {

class TBuildProgress {
public:
  // Draws on `out` after `delay`, when enabled.
  TBuildProgress(bool enabled, std::FILE* out = stderr,
                 std::chrono::milliseconds delay = std::chrono::milliseconds(500));
  ~TBuildProgress();
  TBuildProgress(const TBuildProgress&) = delete;
  TBuildProgress& operator=(const TBuildProgress&) = delete;

  // Starts a phase ("reading", "packing"); totals of 0 show counts without a bar.
  void Phase(const char* name, uint64_t totalFiles = 0, uint64_t totalBytes = 0);
  // Counts done work; safe from any thread.
  void Add(uint64_t files, uint64_t bytes) {
    files_.fetch_add(files, std::memory_order_relaxed);
    bytes_.fetch_add(bytes, std::memory_order_relaxed);
  }
  // Stops drawing and clears the line (also done by the destructor).
  void Finish();

  // The line drawn for the given state (for tests).
  static std::string Line(const std::string& phase, uint64_t files, uint64_t totalFiles, uint64_t bytes,
                          uint64_t totalBytes);

private:
  void Run();
  void Draw();

  std::FILE* out_;
  std::chrono::milliseconds delay_;
  std::atomic<uint64_t> files_{0}, bytes_{0};
  std::mutex lock_;
  std::condition_variable wake_;
  std::string phase_;
  uint64_t totalFiles_ = 0, totalBytes_ = 0;
  bool stop_ = false, drawn_ = false;
  std::thread thread_;
};

}  // namespace ky::kypack
