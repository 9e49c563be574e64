// kypack build: the project folder to OUT_DIR/setup.exe (runtime + main package) and one
// ".kyp" per further package, with the cabinets of sets beside them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kypack/cab_writer.h"

namespace ky::kypack {

struct TBuildOptions {
  std::string ProjectDir;
  std::string OutDir;
  std::string Runtime;   // the runtime executable
  std::string Password;  // empty: no password
  bool Scramble = false;
  uint64_t CabSize = 0;  // 0: one cabinet per package
  TCompression Compression = TCompression::MSZip;
  std::vector<std::pair<std::string, std::string>> Variables;  // the trailing "variables" document
  unsigned Jobs = 0;      // threads that compress (0: one per core); the output is the same for any
  bool Progress = false;  // show the progress on standard error (a terminal)
};

struct TBuiltFile {
  std::string Path;
  uint64_t Size = 0;
  size_t Entries = 0;  // 0 for further cabinets of a set
};

// Builds everything or nothing: outputs are written under temporary names and renamed at the
// end. Raises ky::Exception naming the file and the problem.
std::vector<TBuiltFile> BuildProject(const TBuildOptions& options);

// Entries of one package in cabinet order (preparation entries first), for tests and listing.
struct TPackageEntries {
  std::string FileName;
  std::vector<TCabEntry> Entries;
  int64_t PresetupSize = 0, DataSize = 0;
};

// Offset of the first cabinet signature in `bytes` as the extractor would match it (plain or
// scrambled), or -1.
int64_t FindSignatureInBytes(const std::string& bytes, uint8_t scramble);

}  // namespace ky::kypack
