// RAII owners of Windows handles.
#pragma once

#include <utility>

#include "sys/win.h"

#include <objbase.h>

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

// Closes a registry key with RegCloseKey. The predefined root keys are never closed.
class RegKey {
public:
  RegKey() = default;
  explicit RegKey(HKEY h) : h_(h) {}
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  RegKey(RegKey&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  RegKey& operator=(RegKey&& o) noexcept { reset(std::exchange(o.h_, nullptr)); return *this; }
  ~RegKey() { reset(); }
  HKEY get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset(HKEY h = nullptr) {
    if (h_ && !IsRoot(h_)) RegCloseKey(h_);
    h_ = h;
  }

private:
  static bool IsRoot(HKEY h) {
    auto v = reinterpret_cast<ULONG_PTR>(h);
    return v >= 0x80000000u && v <= 0x80000006u;
  }
  HKEY h_ = nullptr;
};

// Owns one reference to a COM interface and releases it.
template <class T>
class ComPtr {
public:
  ComPtr() = default;
  explicit ComPtr(T* p) : p_(p) {}
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& o) noexcept { reset(std::exchange(o.p_, nullptr)); return *this; }
  ~ComPtr() { reset(); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For the out parameter of CoCreateInstance and QueryInterface: releases what is held.
  void** out() { reset(); return reinterpret_cast<void**>(&p_); }
  void reset(T* p = nullptr) {
    if (p_) p_->Release();
    p_ = p;
  }

private:
  T* p_ = nullptr;
};

// COM on the calling thread for the scope's lifetime (apartment-threaded): every thread that
// uses COM holds one while it does; nested scopes only count. CoUninitialize runs when the
// scope ends, never at process exit.
class ComScope {
public:
  ComScope() : hr_(CoInitialize(nullptr)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool ok() const { return SUCCEEDED(hr_); }

private:
  HRESULT hr_;
};

}  // namespace ky
