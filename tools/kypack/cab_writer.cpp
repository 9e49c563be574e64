#include "kypack/cab_writer.h"

#include <cstring>

#ifdef KY_HAVE_ZLIB
#include <zlib.h>
#endif

#include <atomic>
#include <memory>

#include "kypack/parallel.h"
#include "kypack/progress.h"
#include "package/cipher.h"
#include "sys/errors.h"

namespace ky::kypack {
namespace {

constexpr size_t kBlockSize = 32768;
constexpr uint16_t kContinuedFromPrev = 0xFFFD, kContinuedToNext = 0xFFFE, kContinuedBoth = 0xFFFF;

struct TBlock {
  std::string Payload;  // compressed
  uint16_t Uncompressed = 0;
};

struct TFolder {
  TCompression Compression = TCompression::None;
  bool Encrypt = false, Checksum = true;
  std::vector<TBlock> Blocks;
  std::vector<size_t> Entries;  // indexes into the entry list
  std::vector<uint32_t> Offsets;  // uncompressed offset of each entry in the folder
};

void Put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
void Set32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
}

std::string Compress(const char* raw, size_t rawLen, TCompression method, const char* dict, size_t dictLen) {
  if (method == TCompression::None) return std::string(raw, rawLen);
#ifdef KY_HAVE_ZLIB
  // MSZIP: "CK" and a complete raw deflate stream per block; the window of the previous block
  // of the folder is the dictionary.
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw Exception("zlib init failed");
  if (dictLen) deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dict), uInt(dictLen));
  std::string out(2 + deflateBound(&z, uLong(rawLen)) + 16, '\0');
  out[0] = 'C';
  out[1] = 'K';
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw));
  z.avail_in = uInt(rawLen);
  z.next_out = reinterpret_cast<Bytef*>(out.data() + 2);
  z.avail_out = uInt(out.size() - 2);
  int r = deflate(&z, Z_FINISH);
  size_t n = out.size() - 2 - z.avail_out;
  deflateEnd(&z);
  if (r != Z_STREAM_END) throw Exception("zlib deflate failed");
  out.resize(2 + n);
  return out;
#else
  (void)raw;
  (void)rawLen;
  (void)dict;
  (void)dictLen;
  throw Exception("MSZIP compression is not available in this build");
#endif
}

}  // namespace

uint32_t CabChecksum(const uint8_t* data, size_t size, uint32_t seed) {
  uint32_t sum = seed;
  size_t words = size / 4;
  for (size_t i = 0; i < words; ++i, data += 4)
    sum ^= uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  uint32_t ul = 0;
  switch (size & 3) {
    case 3: ul |= uint32_t(*data++) << 16; [[fallthrough]];
    case 2: ul |= uint32_t(*data++) << 8; [[fallthrough]];
    case 1: ul |= *data;
  }
  return sum ^ ul;
}

void Scramble(std::string& bytes, uint8_t scramble) {
  if (!scramble) return;
  for (char& c : bytes) c = char(uint8_t(c) ^ scramble);
}

std::vector<TCabinetFile> WriteCabinets(const std::vector<TCabEntry>& entries, const TCabOptions& options) {
  if (entries.size() > 65535) throw Exception("too many files for one cabinet (65535 at most)");
  // Folders: one per non-empty entry; an empty entry joins a neighbour's folder (it reads no
  // data), so no folder is without data blocks.
  std::vector<TFolder> folders;
  std::vector<size_t> pendingEmpty;
  // The blocks to compress: folder, block, entry, offset in the entry, length.
  struct TBlockJob {
    size_t Folder, Block, Entry, At, Length;
  };
  std::vector<TBlockJob> jobs;
  for (size_t i = 0; i < entries.size(); ++i) {
    const TCabEntry& e = entries[i];
    if (e.Name.empty() || e.Name.size() > 255) throw Exception("bad entry name \"" + e.Name + "\"");
    if (e.Data.size() > 0x7FFF8000u) throw Exception(e.Name + ": file too large for a cabinet");
    if (e.Data.empty()) {
      if (folders.empty()) {
        pendingEmpty.push_back(i);
      } else {
        TFolder& f = folders.back();
        f.Entries.push_back(i);
        f.Offsets.push_back(uint32_t(entries[f.Entries.front()].Data.size()));
      }
      continue;
    }
    TFolder f;
    f.Compression = e.Plain ? TCompression::None : options.Compression;
    f.Encrypt = options.Key && !e.Plain;
    f.Checksum = !e.Plain;
    for (size_t p : pendingEmpty) {
      f.Entries.push_back(p);
      f.Offsets.push_back(0);
    }
    pendingEmpty.clear();
    f.Entries.push_back(i);
    f.Offsets.push_back(0);
    for (size_t at = 0; at < e.Data.size(); at += kBlockSize) {
      size_t n = std::min(kBlockSize, e.Data.size() - at);
      TBlock b;
      b.Uncompressed = uint16_t(n);
      jobs.push_back({folders.size(), f.Blocks.size(), i, at, n});
      f.Blocks.push_back(std::move(b));
    }
    folders.push_back(std::move(f));
  }
  // Every block on its own: its dictionary is the previous block of the entry as stored, so
  // no block waits for another. The entries of a folder count as packed when its last block
  // is done.
  std::unique_ptr<std::atomic<size_t>[]> blocksLeft(new std::atomic<size_t>[folders.size()]);
  for (size_t fi = 0; fi < folders.size(); ++fi) blocksLeft[fi] = folders[fi].Blocks.size();
  ParallelFor(jobs.size(), WorkerCount(options.Jobs), [&](size_t j) {
    const TBlockJob& job = jobs[j];
    TFolder& f = folders[job.Folder];
    const std::string& data = entries[job.Entry].Data;
    f.Blocks[job.Block].Payload = Compress(data.data() + job.At, job.Length, f.Compression,
                                           job.At ? data.data() + job.At - kBlockSize : nullptr, job.At ? kBlockSize : 0);
    if (options.Progress)
      options.Progress->Add(blocksLeft[job.Folder].fetch_sub(1) == 1 ? f.Entries.size() : 0, job.Length);
  });

  if (options.Progress) options.Progress->Add(pendingEmpty.size(), 0);
  if (!pendingEmpty.empty()) {  // only empty entries: one folder without blocks
    TFolder f;
    for (size_t p : pendingEmpty) {
      f.Entries.push_back(p);
      f.Offsets.push_back(0);
    }
    folders.push_back(std::move(f));
  }

  // Lay the folders out over cabinets. Where a folder continues in the next cabinet, its data
  // block is split: the part in the first cabinet has an uncompressed size of 0 (the format's
  // convention, which readers rely on when they join the folder again).
  struct TPiece {
    size_t Block, Offset, Length;
    bool Last;        // the piece that completes its block
    std::string Stored;
    uint32_t Checksum = 0;
  };
  struct TPart {
    size_t Folder;
    std::vector<TPiece> Pieces;
    bool FromPrev = false, ToNext = false;
  };
  struct TCab {
    std::vector<TPart> Parts;
  };
  auto nameOf = [&](size_t i) {
    return i == 0 ? options.FirstName : options.SetBaseName + std::to_string(i + 1) + ".cab";
  };
  auto entrySize = [&](size_t e) { return 16 + entries[e].Name.size() + 1; };
  // Header estimate of a cabinet (both set names always counted).
  auto fixedHeader = [&](size_t i) { return uint64_t(36 + nameOf(i + 1).size() + nameOf(i ? i - 1 : 0).size() + 4); };
  const uint64_t limit = options.MaxCabinetSize;
  constexpr uint64_t kReserve = 9;  // room for a split piece: its header and one byte
  std::vector<TCab> cabs(1);
  uint64_t used = fixedHeader(0);
  for (size_t fi = 0; fi < folders.size(); ++fi) {
    const TFolder& f = folders[fi];
    uint64_t folderHead = 8;
    for (size_t e : f.Entries) folderHead += entrySize(e);
    if (limit && fixedHeader(cabs.size()) + folderHead + 8 + kReserve + 64 > limit)
      throw Exception("the cabinet size " + std::to_string(limit) + " is too small for \"" +
                      entries[f.Entries.front()].Name + "\"");
    if (limit && !cabs.back().Parts.empty() && used + folderHead + kReserve > limit) {
      cabs.emplace_back();
      used = fixedHeader(cabs.size() - 1);
    }
    cabs.back().Parts.push_back({fi, {}, false, false});
    used += folderHead;
    for (size_t b = 0; b < f.Blocks.size(); ++b) {
      size_t off = 0, left = f.Blocks[b].Payload.size();
      bool lastBlock = b + 1 == f.Blocks.size();
      for (;;) {
        uint64_t need = 8 + left + (lastBlock ? 0 : kReserve);
        if (!limit || used + need <= limit) {
          cabs.back().Parts.back().Pieces.push_back({b, off, left, true, {}, 0});
          used += 8 + left;
          break;
        }
        size_t room = size_t(limit - used - 8);  // at least 1: kReserve was kept free
        cabs.back().Parts.back().Pieces.push_back({b, off, room, false, {}, 0});
        cabs.back().Parts.back().ToNext = true;
        off += room;
        left -= room;
        cabs.emplace_back();
        used = fixedHeader(cabs.size() - 1) + folderHead;
        cabs.back().Parts.push_back({fi, {}, true, false});
      }
    }
  }
  if (cabs.size() > 65535) throw Exception("too many cabinets in the set");

  // Stored bytes of every piece: checksum over the plain piece, then encryption, one stream per
  // folder (its entry) running over the pieces in the order they are read.
  std::vector<std::vector<TPiece*>> byFolder(folders.size());
  for (TCab& cab : cabs)
    for (TPart& p : cab.Parts)
      for (TPiece& piece : p.Pieces) byFolder[p.Folder].push_back(&piece);
  ParallelFor(folders.size(), WorkerCount(options.Jobs), [&](size_t fi) {
    const TFolder& f = folders[fi];
    TCipherStream stream;
    if (f.Encrypt) stream.Init(*options.Key);
    for (TPiece* piece : byFolder[fi]) {
      const TBlock& blk = f.Blocks[piece->Block];
      piece->Stored = blk.Payload.substr(piece->Offset, piece->Length);
      std::string sizes;
      Put16(sizes, uint32_t(piece->Length));
      Put16(sizes, piece->Last ? blk.Uncompressed : 0);
      if (f.Checksum)
        piece->Checksum = CabChecksum(reinterpret_cast<const uint8_t*>(sizes.data()), 4,
                                      CabChecksum(reinterpret_cast<const uint8_t*>(piece->Stored.data()),
                                                  piece->Stored.size(), 0));
      if (f.Encrypt) stream.Encrypt(piece->Stored.data(), piece->Stored.size());
    }
    stream.Burn();
  });

  // Serialize.
  std::vector<TCabinetFile> out;
  for (size_t ci = 0; ci < cabs.size(); ++ci) {
    const TCab& cab = cabs[ci];
    bool hasPrev = ci > 0, hasNext = ci + 1 < cabs.size();
    std::string h;
    h += "MSCF";
    Put32(h, 0);
    Put32(h, 0);  // cabinet size, set below
    Put32(h, 0);
    Put32(h, 0);  // offset of the first file entry, set below
    Put32(h, 0);
    h += char(3);
    h += char(1);
    Put16(h, uint32_t(cab.Parts.size()));
    size_t fileCountAt = h.size();
    Put16(h, 0);
    Put16(h, (hasPrev ? 1 : 0) | (hasNext ? 2 : 0));
    Put16(h, options.SetId);
    Put16(h, uint32_t(ci));
    if (hasPrev) {
      h += nameOf(ci - 1) + '\0';
      h += '\0';
    }
    if (hasNext) {
      h += nameOf(ci + 1) + '\0';
      h += '\0';
    }
    // Folder entries (data offsets patched later), then file entries.
    std::vector<size_t> folderAt;
    for (const TPart& p : cab.Parts) {
      folderAt.push_back(h.size());
      Put32(h, 0);
      Put16(h, uint32_t(p.Pieces.size()));
      Put16(h, folders[p.Folder].Compression == TCompression::MSZip ? 1 : 0);
    }
    Set32(h, 16, uint32_t(h.size()));
    uint32_t fileCount = 0;
    for (size_t pi = 0; pi < cab.Parts.size(); ++pi) {
      const TPart& p = cab.Parts[pi];
      const TFolder& f = folders[p.Folder];
      uint16_t index = p.FromPrev && p.ToNext ? kContinuedBoth
                       : p.FromPrev           ? kContinuedFromPrev
                       : p.ToNext             ? kContinuedToNext
                                              : uint16_t(pi);
      for (size_t k = 0; k < f.Entries.size(); ++k) {
        const TCabEntry& e = entries[f.Entries[k]];
        Put32(h, uint32_t(e.Data.size()));
        Put32(h, f.Offsets[k]);
        Put16(h, index);
        Put16(h, e.Date);
        Put16(h, e.Time);
        Put16(h, e.Attributes);
        h += e.Name;
        h += '\0';
        ++fileCount;
      }
    }
    if (fileCount > 65535) throw Exception("too many file entries in one cabinet");
    h[fileCountAt] = char(fileCount & 0xFF);
    h[fileCountAt + 1] = char(fileCount >> 8);
    for (size_t pi = 0; pi < cab.Parts.size(); ++pi) {
      const TPart& p = cab.Parts[pi];
      Set32(h, folderAt[pi], uint32_t(h.size()));
      for (const TPiece& piece : p.Pieces) {
        Put32(h, piece.Checksum);
        Put16(h, uint32_t(piece.Length));
        Put16(h, piece.Last ? folders[p.Folder].Blocks[piece.Block].Uncompressed : 0);
        h += piece.Stored;
      }
    }
    if (h.size() > 0xFFFFFFFFu) throw Exception("cabinet larger than 4 GB");
    Set32(h, 8, uint32_t(h.size()));
    out.push_back({nameOf(ci), std::move(h)});
  }
  return out;
}

}  // namespace ky::kypack
