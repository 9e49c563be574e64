// Writes Microsoft cabinets: one folder per entry (so that every entry's data blocks are read
// right after its announcement, which the per-entry encryption stream relies on), MSZIP or
// stored blocks, optionally encrypted, and split into a cabinet set at block boundaries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package/haval.h"

namespace ky::kypack {

class TBuildProgress;

struct TCabEntry {
  std::string Name;      // entry name, backslash-separated
  std::string Data;      // content
  uint16_t Date = 0x21;  // DOS date (1/1/1980 by default)
  uint16_t Time = 0;     // DOS time
  uint16_t Attributes = 0x20;
  // Preparation entries of a password-protected package are read once without the key (the
  // preparation) and once with it (the file pass, which decodes them into nothing): they are
  // stored plain, uncompressed and without checksums, so both reads succeed.
  bool Plain = false;
};

enum class TCompression { None, MSZip };

struct TCabOptions {
  TCompression Compression = TCompression::MSZip;
  // Upper bound of each cabinet's size in bytes; 0 writes one cabinet.
  uint64_t MaxCabinetSize = 0;
  // Names of the cabinets of a set (index 0 is the first one, usually inside a package file);
  // NameOf(i) must return the name the next-cabinet field refers to.
  std::string FirstName = "package";
  std::string SetBaseName = "package";  // further cabinets: SetBaseName + "2.cab", "3.cab", ...
  uint16_t SetId = 0;
  // Encrypts every data block payload: one stream per entry (package key).
  std::optional<THavalDigest> Key;
  // Threads that compress (0: one per core). Blocks are compressed side by side and laid out
  // in order: the cabinets are the same for any number.
  unsigned Jobs = 0;
  // Counts every entry and its bytes once its blocks are compressed (optional).
  TBuildProgress* Progress = nullptr;
};

struct TCabinetFile {
  std::string Name;
  std::string Bytes;
};

// The cabinets of the set in order. Raises ky::Exception on input the format cannot hold.
std::vector<TCabinetFile> WriteCabinets(const std::vector<TCabEntry>& entries, const TCabOptions& options);

// Cabinet checksum of a data block (payload then the two size fields), as the format defines.
uint32_t CabChecksum(const uint8_t* data, size_t size, uint32_t seed);

// Combines every byte with the scrambling byte.
void Scramble(std::string& bytes, uint8_t scramble);

}  // namespace ky::kypack
