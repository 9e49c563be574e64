// The 8 bytes after the splash bitmap: the display time in whole seconds and the opacity in
// percent, two 32-bit little-endian signed integers. The bitmap states its own size, so the file
// stays a valid bitmap.
#pragma once

#include <cstdint>
#include <string>

namespace ky {

constexpr size_t kSplashTrailerSize = 8;

struct TSplashTrailer {
  int32_t Seconds = 0;
  int32_t Opacity = 100;  // 100 or more: opaque
};

// The trailer from the last 8 bytes of the file's tail; the defaults (0 s, opaque) when the tail
// is shorter.
TSplashTrailer DecodeSplashTrailer(const std::string& tail);
std::string EncodeSplashTrailer(const TSplashTrailer& trailer);

// The minimum display time in milliseconds (64-bit: no overflow for large second counts).
int64_t SplashDurationMs(const TSplashTrailer& trailer);

// The constant window alpha of an opacity: opacity × 2.55 rounded to the nearest integer, 0 for
// negative opacities; -1 when the splash is opaque (100 or more) and needs no layering.
int SplashAlpha(int32_t opacity);

// True when the display time has run out: now - shownAt >= duration, or the tick counter has
// wrapped since the splash was shown (now < shownAt).
bool SplashTimeOver(uint32_t now, uint32_t shownAt, int64_t durationMs);

}  // namespace ky
