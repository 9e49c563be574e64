// Shared fixture of the extraction tests: packages built with the packer's cabinet writer
// and extracted through the engine-side unpacker.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kypack/cab_writer.h"
#include "package/test_files.h"
#include "package/unpack_api.h"

namespace ky::test {

#ifdef KY_HAVE_ZLIB
constexpr kypack::TCompression kBest = kypack::TCompression::MSZip;
#else
constexpr kypack::TCompression kBest = kypack::TCompression::None;
#endif

// Entry name with the platform's separators.
std::string Native(std::string name);
std::vector<kypack::TCabEntry> SampleEntries();

struct TPackageRecipe {
  std::string Runtime;
  bool Scramble = false;
  std::string Password;
  kypack::TCompression Compression = kBest;
  uint64_t CabSize = 0;
};

// Writes dir/name (runtime + first cabinet + trailer) and the further cabinets beside it;
// the names of all cabinets of the set.
std::vector<std::string> BuildPackage(const TTempDir& dir, const std::string& name,
                                      const std::vector<kypack::TCabEntry>& entries, const TPackageRecipe& recipe);

struct TResult {
  bool Ok = false;
  std::vector<std::string> Announced;
  std::map<std::string, std::string> Files;
  std::map<std::string, uint64_t> Progress;
  std::vector<std::string> Located;
  std::vector<std::string> Replaced;  // entries answered 2 whose files were not the same
};

struct TExtractRecipe {
  bool Scramble = false;
  int32_t Index = 0;
  std::string Password;
  std::function<int(const std::string&)> Answer;  // BeforeFile answer per entry (default 1)
  std::function<int(const std::string&)> Replace;  // ReplaceFile answer per entry (default 1)
  std::string LocateFolder;                        // answer of LocateCabinet (none when empty)
  const TUnpackLibrary* Library = nullptr;         // the in-process extractor by default
};

TResult Extract(const std::string& archive, const std::string& outDir, const TExtractRecipe& recipe);
// As the runtime reads a package: the preparation entries without the key (stopping at the
// first "data\" entry), then the data entries with it (skipping the rest).
TResult ExtractLikeRuntime(const std::string& archive, const std::string& outDir, const TExtractRecipe& recipe);
bool IsDataEntry(const std::string& name);

// Entries answered 2 over the files already in the target folder, one case an entry: a file
// with the entry's bytes is kept (the engine is not asked), any other is replaced after the
// engine was asked, and nothing of it changes before; with and without a password, through
// the library (the in-process extractor when none). `decodeAhead`: the entries are many and
// large enough for an extractor with threads to decode them ahead.
void CheckEntriesComparedInPlace(const TUnpackLibrary* library, bool decodeAhead);

}  // namespace ky::test
