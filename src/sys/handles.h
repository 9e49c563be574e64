// RAII owners of Windows handles.
#pragma once

#include <utility>

#include "sys/win.h"

namespace ky {

// Closes a kernel handle (files, processes, threads, mutexes) with CloseHandle.
class WinHandle {
public:
  WinHandle() = default;
  explicit WinHandle(HANDLE h) : h_(h) {}
  WinHandle(const WinHandle&) = delete;
  WinHandle& operator=(const WinHandle&) = delete;
  WinHandle(WinHandle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  WinHandle& operator=(WinHandle&& o) noexcept { reset(std::exchange(o.h_, nullptr)); return *this; }
  ~WinHandle() { reset(); }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return valid(); }
  void reset(HANDLE h = nullptr) {
    if (valid()) CloseHandle(h_);
    h_ = h;
  }
  HANDLE release() { return std::exchange(h_, nullptr); }

private:
  HANDLE h_ = nullptr;
};

// Closes a FindFirstFile search.
class FindHandle {
public:
  explicit FindHandle(HANDLE h) : h_(h) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() { if (valid()) FindClose(h_); }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

private:
  HANDLE h_;
};

// Frees a loaded library.
class ModuleHandle {
public:
  ModuleHandle() = default;
  explicit ModuleHandle(HMODULE h) : h_(h) {}
  ModuleHandle(const ModuleHandle&) = delete;
  ModuleHandle& operator=(const ModuleHandle&) = delete;
  ModuleHandle(ModuleHandle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  ModuleHandle& operator=(ModuleHandle&& o) noexcept { reset(std::exchange(o.h_, nullptr)); return *this; }
  ~ModuleHandle() { reset(); }
  HMODULE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset(HMODULE h = nullptr) {
    if (h_) FreeLibrary(h_);
    h_ = h;
  }

private:
  HMODULE h_ = nullptr;
};

}  // namespace ky
