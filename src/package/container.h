// The package container: runtime (main package only), cabinet, a 34-byte trailer ending in
// "KYPEND", and an optional trailing "variables" XML document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "package/file_layer.h"

namespace ky {

inline constexpr size_t kTrailerSize = 34;
inline constexpr size_t kTrailerSearchWindow = 65536;
// The marker "KYPEND". It is built at run time so that no program carrying this code holds
// the marker among its own bytes.
std::string TrailerMarker();

// Package flags (a flag counts as set when all of its bits are set).
inline constexpr int32_t pfScrambled = 1;
inline constexpr int32_t pfNoPresetup = 2;
inline constexpr int32_t pfQuiet = 4;
inline bool HasPackageFlag(int32_t flags, int32_t flag) { return (flags & flag) == flag; }

struct TPackageTrailer {
  uint32_t RuntimeSize = 0;    // leading bytes that are the runtime (0 in a ".kyp" file)
  uint32_t ContainerSize = 0;  // file length up to and including the marker
  int32_t Flags = 0;
  int64_t PresetupSize = 0;    // bytes the preparation extracts
  int64_t DataSize = 0;        // bytes of installable data
};

// The 34 bytes of a trailer, marker included.
std::string EncodeTrailer(const TPackageTrailer& trailer);
// Reads the fields of 34 trailer bytes (the marker is not checked here).
TPackageTrailer DecodeTrailer(const uint8_t* bytes);

enum class TContainerStatus {
  Ok,
  CannotOpen,   // the file could not be opened or read
  Invalid,      // no marker in the last 64 KB, or the size test failed
};

struct TContainerInfo {
  TContainerStatus Status = TContainerStatus::CannotOpen;
  TPackageTrailer Trailer;
  uint64_t FileSize = 0;
  uint64_t Extra = 0;      // bytes after the marker
  std::string ExtraText;   // those bytes (the "variables" document), when Extra > 0
  // The runtime part's length; for the main package a stored 0 means the whole file.
  uint64_t RuntimeLength = 0;
};

// Position of the last "KYPEND" in the tail of a file (the last min(size, 64 KB) bytes),
// searched backwards; npos when there is none.
size_t FindTrailerMarker(std::string_view tail);

// Reads and checks the container of a package file: finds the marker in the last 64 KB,
// reads the trailer that ends with it and the bytes after it, and tests that the file size
// equals ContainerSize + Extra.
TContainerInfo ReadContainer(TFileLayer& files, const std::string& path, bool mainPackage);

// The free-space test of the preparation: the free kilobytes must not be below the bytes
// to prepare / 1024, rounded to the nearest integer (halves round up).
bool EnoughFreeSpace(uint64_t freeKB, int64_t bytesToPrepare);

}  // namespace ky
