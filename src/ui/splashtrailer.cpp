/*
 * Packs and unpacks the two numbers stored behind the splash bitmap and turns them into a
 * duration, a window alpha and an expiry test; the functions share no state.
 */
#include "ui/splashtrailer.h"

namespace ky {
namespace {

int32_t I32(const std::string& b, size_t at) {
  return int32_t(uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
                 uint32_t(uint8_t(b[at + 3])) << 24);
}

}  // namespace

TSplashTrailer DecodeSplashTrailer(const std::string& tail) {
  TSplashTrailer t;
  if (tail.size() < kSplashTrailerSize) return t;
  const size_t at = tail.size() - kSplashTrailerSize;
  t.Seconds = I32(tail, at);
  t.Opacity = I32(tail, at + 4);
  return t;
}

std::string EncodeSplashTrailer(const TSplashTrailer& t) {
  std::string b;
  for (int32_t v : {t.Seconds, t.Opacity})
    for (int i = 0; i < 4; ++i) b.push_back(char(uint8_t(uint32_t(v) >> (8 * i))));
  return b;
}

int64_t SplashDurationMs(const TSplashTrailer& t) { return int64_t(t.Seconds) * 1000; }

int SplashAlpha(int32_t opacity) {
  if (opacity >= 100) return -1;
  if (opacity <= 0) return 0;
  // Adding 50 before the division rounds to the nearest integer: 50 gives 12800 / 100 = 128, and 1
  // gives 305 / 100 = 3.
  return (opacity * 255 + 50) / 100;
}

bool SplashTimeOver(uint32_t now, uint32_t shownAt, int64_t durationMs) {
  return now < shownAt || int64_t(now - shownAt) >= durationMs;
}

}  // namespace ky
