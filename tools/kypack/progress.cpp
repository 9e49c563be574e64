/*
 * Draws a one-line progress meter from a thread of its own while other threads do the work. Phase
 * sets the name and totals under lock_, Add raises the atomic counters without it, and Run wakes
 * up to redraw the line from both. Finish has to end the thread before the object goes away.
 */
#include "kypack/progress.h"

namespace ky::kypack {

namespace {

std::string Megabytes(uint64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", double(bytes) / (1024.0 * 1024.0));
  return buf;
}

}  // namespace

TBuildProgress::TBuildProgress(bool enabled, std::FILE* out, std::chrono::milliseconds delay)
    : out_(out), delay_(delay) {
  if (enabled && out_) thread_ = std::thread([this] { Run(); });
}

TBuildProgress::~TBuildProgress() { Finish(); }

void TBuildProgress::Phase(const char* name, uint64_t totalFiles, uint64_t totalBytes) {
  std::lock_guard<std::mutex> lock(lock_);
  phase_ = name;
  totalFiles_ = totalFiles;
  totalBytes_ = totalBytes;
  // Add does not take the lock, so the work of the previous phase must be over by now, or its late
  // counts land in this one.
  files_ = 0;
  bytes_ = 0;
}

void TBuildProgress::Finish() {
  // There is no thread when the meter is disabled or Finish has already run, so a second call does
  // nothing.
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  if (drawn_) {
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
  }
}

std::string TBuildProgress::Line(const std::string& phase, uint64_t files, uint64_t totalFiles, uint64_t bytes,
                                 uint64_t totalBytes) {
  std::string line = "kypack: " + phase + "  " + std::to_string(files);
  if (totalFiles) line += "/" + std::to_string(totalFiles);
  line += " files  " + Megabytes(bytes);
  if (totalBytes) line += "/" + Megabytes(totalBytes);
  line += " MB";
  if (totalBytes) {
    constexpr int kWidth = 24;
    // The cap keeps the count of dots from going negative when more bytes arrive than announced.
    // With 30 of 40 bytes, 18 of the 24 places are filled and the text says 75%.
    const double done = bytes >= totalBytes ? 1.0 : double(bytes) / double(totalBytes);
    const int filled = int(done * kWidth);
    line += "  [" + std::string(size_t(filled), '#') + std::string(size_t(kWidth - filled), '.') + "] ";
    char pct[8];
    std::snprintf(pct, sizeof pct, "%3d%%", int(done * 100));
    line += pct;
  }
  return line;
}

void TBuildProgress::Draw() {
  // Called with lock_ held.
  if (phase_.empty()) return;
  std::string line = Line(phase_, files_.load(), totalFiles_, bytes_.load(), totalBytes_);
  std::fputs(("\r" + line + "\033[K").c_str(), out_);
  std::fflush(out_);
  drawn_ = true;
}

void TBuildProgress::Run() {
  std::unique_lock<std::mutex> lock(lock_);
  // Nothing for a build that ends within the delay.
  if (wake_.wait_for(lock, delay_, [this] { return stop_; })) return;
  while (!stop_) {
    Draw();
    wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_; });
  }
}

}  // namespace ky::kypack
