/*
 * Extracts two display strings from file contents already in memory: the four-part version in a PE
 * image's version resource, and the full font name in an sfnt "name" table. Both functions walk
 * headers by offset through a bounds-checked reader whose failure flag stays cleared, so a run of
 * reads can be tested once afterwards. Neither raises on malformed input or keeps state between
 * calls; an empty result means nothing usable was found.
 */
#include "kypack/file_info.h"

#include <cstdint>
#include <cstdio>

namespace ky::kypack {
namespace {

// Bounds-checked little- and big-endian reads; out of range reads give 0 and clear `ok`.
struct TReader {
  const std::string& b;
  bool ok = true;
  uint32_t Le(size_t at, int width) {
    // The second test catches wraparound: with a 32-bit size_t, 0xFFFFFFFE + 4 gives 2, which
    // would pass the first test.
    if (at + size_t(width) > b.size() || at + size_t(width) < at) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
  }
  uint32_t Be(size_t at, int width) {
    if (at + size_t(width) > b.size() || at + size_t(width) < at) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
  }
};

}  // namespace

std::string FileVersionText(const std::string& bytes) {
  TReader r{bytes};
  if (bytes.size() < 64 || bytes[0] != 'M' || bytes[1] != 'Z') return {};
  uint32_t pe = r.Le(0x3C, 4);
  if (r.Le(pe, 4) != 0x00004550) return {};
  uint32_t sections = r.Le(pe + 6, 2), optSize = r.Le(pe + 20, 2);
  size_t opt = pe + 24;
  uint32_t magic = r.Le(opt, 2);
  size_t dirs = magic == 0x20B ? opt + 112 : opt + 96;
  uint32_t dirCount = r.Le(magic == 0x20B ? opt + 108 : opt + 92, 4);
  // Resources are data directory 2, at 8 bytes per directory, hence the minimum of 3 and the
  // offset 16 below.
  if (!r.ok || dirCount < 3) return {};
  uint32_t resRva = r.Le(dirs + 16, 4);
  if (!resRva) return {};
  size_t table = opt + optSize;
  // Maps a memory address to a file offset through the section table: with va 0x5000 and raw
  // 0x3000, rva 0x5010 gives 0x3010.
  auto toOffset = [&](uint32_t rva, size_t& out) {
    for (uint32_t i = 0; i < sections && i < 96; ++i) {
      size_t s = table + 40 * i;
      uint32_t vsize = r.Le(s + 8, 4), va = r.Le(s + 12, 4), rawSize = r.Le(s + 16, 4), raw = r.Le(s + 20, 4);
      uint32_t span = vsize > rawSize ? vsize : rawSize;
      if (rva >= va && rva - va < span) {
        out = size_t(raw) + (rva - va);
        return r.ok;
      }
    }
    return false;
  };
  size_t res;
  if (!toOffset(resRva, res)) return {};
  // Three levels: type RT_VERSION (16), then the first name, then the first language.
  auto entry = [&](size_t dir, bool wantVersion, uint32_t& target) {
    uint32_t named = r.Le(dir + 12, 2), ids = r.Le(dir + 14, 2);
    for (uint32_t i = 0; i < named + ids && i < 4096; ++i) {
      size_t e = dir + 16 + 8 * i;
      uint32_t id = r.Le(e, 4), off = r.Le(e + 4, 4);
      if (!r.ok) return false;
      if (!wantVersion || id == 16) {
        target = off;
        return true;
      }
    }
    return false;
  };
  uint32_t off;
  // The high bit marks a subdirectory, so it must be set on the first two levels and clear on the
  // third. The remaining bits are relative to the resource root, not to the current directory.
  if (!entry(res, true, off) || !(off & 0x80000000u)) return {};
  if (!entry(res + (off & 0x7FFFFFFFu), false, off) || !(off & 0x80000000u)) return {};
  if (!entry(res + (off & 0x7FFFFFFFu), false, off) || (off & 0x80000000u)) return {};
  // Unlike the directory offsets, the data address is an RVA and needs the section lookup again.
  uint32_t dataRva = r.Le(res + off, 4), dataSize = r.Le(res + off + 4, 4);
  size_t data;
  if (!r.ok || !toOffset(dataRva, data)) return {};
  // VS_VERSIONINFO: the fixed file information follows the key, 32-bit aligned.
  for (size_t at = data; at + 52 <= data + dataSize && at + 52 <= bytes.size(); at += 4) {
    if (r.Le(at, 4) == 0xFEEF04BDu) {
      uint32_t ms = r.Le(at + 8, 4), ls = r.Le(at + 12, 4);
      char text[64];
      std::snprintf(text, sizeof text, "%u.%u.%u.%u", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
      return text;
    }
  }
  return {};
}

std::string TrueTypeFontName(const std::string& bytes) {
  TReader r{bytes};
  uint32_t version = r.Be(0, 4);
  if (version != 0x00010000u && version != 0x4F54544Fu /* OTTO */ && version != 0x74727565u /* true */) return {};
  uint32_t tables = r.Be(4, 2);
  size_t name = 0;
  for (uint32_t i = 0; i < tables && i < 512; ++i) {
    size_t t = 12 + 16 * i;
    if (r.Be(t, 4) == 0x6E616D65u /* name */) name = r.Be(t + 8, 4);
  }
  if (!r.ok || !name) return {};
  uint32_t count = r.Be(name + 2, 2), strings = name + r.Be(name + 4, 2);
  int bestScore = -1;
  std::string best;
  for (uint32_t i = 0; i < count && r.ok; ++i) {
    size_t rec = name + 6 + 12 * i;
    uint32_t platform = r.Be(rec, 2), encoding = r.Be(rec + 2, 2), language = r.Be(rec + 4, 2);
    uint32_t id = r.Be(rec + 6, 2), len = r.Be(rec + 8, 2), off = r.Be(rec + 10, 2);
    if (!r.ok || id != 4) continue;
    size_t at = size_t(strings) + off;
    // A string out of range skips just this record; r.ok stays set, so later records are still
    // tried.
    if (at + len > bytes.size()) continue;
    std::string text;
    int score;
    if (platform == 3 && (encoding == 1 || encoding == 0)) {
      for (size_t k = 0; k + 1 < len; k += 2) {
        // Big-endian 16-bit units become single bytes: 0x0041 gives 'A', 0x4E2D gives '?'.
        uint32_t c = r.Be(at + k, 2);
        text += c < 256 ? char(c) : '?';
      }
      score = language == 0x0409 ? 3 : 2;
    } else if (platform == 1 && encoding == 0) {
      text = bytes.substr(at, len);
      score = 1;
    } else {
      continue;
    }
    // Windows US English beats other Windows languages, which beat Macintosh Roman; on a tie the
    // earlier record stays.
    if (score > bestScore && !text.empty()) {
      bestScore = score;
      best = text;
    }
  }
  return best;
}

}  // namespace ky::kypack
