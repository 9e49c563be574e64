/*
 * Encodes and decodes the trailer of a package and checks a package file against it. ReadContainer
 * loads the file's tail, finds the last marker, decodes the trailer ending there and compares the
 * recorded size with the real one. The status moves from CannotOpen to Invalid once the tail is
 * read, and to Ok only at the end, so an early return reports the stage reached.
 */
#include "package/container.h"

#include <cstring>
#include <vector>

namespace ky {
namespace {

// Lowest byte first, whatever the machine's byte order: 0x0102 in width 4 becomes 02 01 00 00.
void Put(std::string& out, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out += char(uint8_t(v >> (8 * i)));
}
uint64_t Get(const uint8_t* p, int width) {
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

}  // namespace

std::string TrailerMarker() {
  std::string m = "kypend";
  for (char& c : m) c = char(c - 'a' + 'A');
  return m;
}

std::string EncodeTrailer(const TPackageTrailer& t) {
  // The fields take 4 + 4 + 4 + 8 + 8 = 28 bytes and the marker 6; DecodeTrailer relies on these
  // offsets.
  std::string out;
  Put(out, t.RuntimeSize, 4);
  Put(out, t.ContainerSize, 4);
  Put(out, uint32_t(t.Flags), 4);
  Put(out, uint64_t(t.PresetupSize), 8);
  Put(out, uint64_t(t.DataSize), 8);
  out += TrailerMarker();
  return out;
}

TPackageTrailer DecodeTrailer(const uint8_t* b) {
  TPackageTrailer t;
  t.RuntimeSize = uint32_t(Get(b, 4));
  t.ContainerSize = uint32_t(Get(b + 4, 4));
  t.Flags = int32_t(uint32_t(Get(b + 8, 4)));
  t.PresetupSize = int64_t(Get(b + 12, 8));
  t.DataSize = int64_t(Get(b + 20, 8));
  return t;
}

size_t FindTrailerMarker(std::string_view tail) {
  if (tail.size() < 6) return std::string_view::npos;
  const std::string marker = TrailerMarker();
  // The decrement in the condition makes the first position size - 6 and the last 0, without the
  // unsigned p wrapping inside the loop.
  for (size_t p = tail.size() - 6 + 1; p-- > 0;)
    if (std::memcmp(tail.data() + p, marker.data(), 6) == 0) return p;
  return std::string_view::npos;
}

TContainerInfo ReadContainer(TFileLayer& files, const std::string& path, bool mainPackage) {
  TContainerInfo info;
  auto f = files.OpenRead(path);
  if (!f) return info;
  int64_t size = f->Size();
  if (size < 0) return info;
  info.FileSize = uint64_t(size);
  size_t tailLen = size_t(std::min<uint64_t>(info.FileSize, kTrailerSearchWindow));
  std::string tail(tailLen, '\0');
  if (!f->Seek(size - int64_t(tailLen), 0) || f->Read(tail.data(), tailLen) != int64_t(tailLen))
    return info;
  info.Status = TContainerStatus::Invalid;
  size_t p = FindTrailerMarker(tail);
  if (p == std::string_view::npos) return info;
  // With a 1000-byte file and the marker at 900, Extra is 94, the trailer starts at 872 and
  // ContainerSize must be 906.
  info.Extra = tailLen - p - 6;
  // The trailer ends with the marker; it may begin before the searched tail.
  if (info.FileSize < kTrailerSize + info.Extra) return info;
  uint8_t raw[kTrailerSize];
  int64_t at = size - int64_t(kTrailerSize + info.Extra);
  if (!f->Seek(at, 0) || f->Read(raw, kTrailerSize) != int64_t(kTrailerSize)) {
    info.Status = TContainerStatus::CannotOpen;
    return info;
  }
  info.Trailer = DecodeTrailer(raw);
  if (info.Extra > 0) info.ExtraText = tail.substr(p + 6);
  info.RuntimeLength = info.Trailer.RuntimeSize;
  if (mainPackage && info.Trailer.RuntimeSize == 0)
    info.RuntimeLength = uint64_t(info.Trailer.ContainerSize) + info.Extra;
  if (info.FileSize != uint64_t(info.Trailer.ContainerSize) + info.Extra) return info;
  info.Status = TContainerStatus::Ok;
  return info;
}

bool EnoughFreeSpace(uint64_t freeKB, int64_t bytesToPrepare) {
  if (bytesToPrepare <= 0) return true;
  // Adding 512 rounds to the nearest: 1535 bytes need 1 KB, 1536 need 2.
  uint64_t needKB = (uint64_t(bytesToPrepare) + 512) / 1024;
  return freeKB >= needKB;
}

}  // namespace ky
