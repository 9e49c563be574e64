// Extracts a package of 5,000 files and 200 MB with the runtime's extractor (the engine-side
// unpacker over the in-process extractor, as the file pass drives it) and the same cabinet
// with cabextract, and prints the times and their ratio.
//
//   package_bench [--files N] [--mb M] [--dir FOLDER]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kypack/cab_writer.h"
#include "package/cab_extractor.h"
#include "package/file_layer.h"
#include "package/password.h"
#include "package/settings.h"
#include "package/unpacker.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Compressible content, roughly like program files and documents.
std::string Content(size_t size, std::mt19937& gen) {
  // The number of words must stay equal to the 8 in the modulo below, or some words are left out
  // or the index runs past the array.
  static const char* kWords[] = {"setup ", "package ", "install ", "\r\n", "file ", "value=", "0x1F ", "data "};
  std::string s;
  s.reserve(size);
  while (s.size() < size) {
    // About one draw in four adds a single arbitrary byte, which keeps the repeated words from
    // compressing to almost nothing.
    if (gen() % 4 == 0) {
      s += char(gen());
    } else {
      s += kWords[gen() % 8];
    }
  }
  // The last word may run past the requested size, so the surplus is cut off and the length is
  // exact.
  s.resize(size);
  return s;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Only the unpacker's run is timed; emptying the output folder comes before the clock starts. The
// files and bytes counters are reset here and filled by the before callback. A failed extraction
// ends the process, so it never yields a time.
double Extract(const std::string& archive, const fs::path& out, bool scrambled, const std::string& password,
               size_t& files, uint64_t& bytes) {
  fs::remove_all(out);
  fs::create_directories(out);
  files = 0;
  bytes = 0;
  ky::TkyUnpacker u(&ky::InProcessUnpackLibrary(), archive, scrambled, 0);
  if (!password.empty()) u.SetPassword(password);
  // Picks the destination of a file: the name in the cabinet is split at backslashes and joined
  // piece by piece under the output folder, because a backslash is no separator outside Windows.
  // data\c3\dir3\file3.bin ends up as data/c3/dir3/file3.bin.
  auto before = [&](const std::string& name, uint32_t size, uint32_t, double, std::string& dest) {
    fs::path p = out;
    size_t start = 0;
    // After the last piece start becomes size + 1, which ends the loop. For a\b it takes the
    // values 0, 2 and 4, against a size of 3.
    while (start <= name.size()) {
      size_t end = name.find('\\', start);
      if (end == std::string::npos) end = name.size();
      p /= name.substr(start, end - start);
      start = end + 1;
    }
    // Runs inside the timed part, so making folders counts towards the extraction.
    fs::create_directories(p.parent_path());
    dest = p.string();
    ++files;
    bytes += size;
    return 1;
  };
  auto after = [](const std::string&, uint32_t, uint32_t, const std::string&, double) { return 1; };
  auto t0 = Clock::now();
  bool ok = u.Extract(before, after);
  auto t1 = Clock::now();
  if (!ok) {
    std::fprintf(stderr, "extraction failed: %s\n", ky::UnpackLastError().c_str());
    std::exit(1);
  }
  return Seconds(t0, t1);
}

}  // namespace

int main(int argc, char** argv) {
  size_t fileCount = 5000, megabytes = 200;
  fs::path dir = fs::temp_directory_path() / "ky-package-bench";
  // Options are read as name and value pairs. An unknown name is skipped with its value, and a
  // last argument without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--files")) fileCount = std::strtoul(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--mb")) megabytes = std::strtoul(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
  }
  // Checked before the package is built, so that a missing tool shows at once.
  if (std::system("command -v cabextract >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "cabextract is needed as the floor\n");
    return 1;
  }
  // Whatever the folder holds is deleted here, and the folder itself goes at the end, so --dir has
  // to name one that can be lost.
  fs::remove_all(dir);
  fs::create_directories(dir);

  // Sizes vary from a few bytes to a few hundred kilobytes, summing to the total.
  std::mt19937 gen(2026);
  std::vector<ky::kypack::TCabEntry> entries(fileCount);
  // Widened before the shift so that it is done in 64 bits; 200 becomes 209,715,200 bytes.
  const uint64_t total = uint64_t(megabytes) << 20;
  std::vector<double> weights(fileCount);
  double sum = 0;
  // The added 0.01 keeps each weight above zero. A file gets its share of the total: weight 1.01
  // in a sum of 5050 gives 41,943 bytes, rounded down.
  for (auto& w : weights) sum += (w = std::exponential_distribution<double>(1.0)(gen) + 0.01);
  auto t0 = Clock::now();
  for (size_t i = 0; i < fileCount; ++i) {
    // 7 and 50 have no common factor, so the files spread over 350 folders once there are enough
    // of them. File 123 goes to data\c4\dir23.
    entries[i].Name = "data\\c" + std::to_string(i % 7) + "\\dir" + std::to_string(i % 50) + "\\file" +
                      std::to_string(i) + ".bin";
    entries[i].Data = Content(size_t(double(total) * weights[i] / sum), gen);
  }
  ky::kypack::TCabOptions o;
  o.FirstName = "bench.cab";
  auto plain = ky::kypack::WriteCabinets(entries, o);
  {
    // The stream is a temporary, closed at the end of this statement, so the cabinet is completely
    // written before anything reads it.
    std::ofstream(dir / "bench.cab", std::ios::binary) << plain[0].Bytes;
  }
  // Only the key is added to the options, so both packages hold the same entries. The password
  // given to Extract later must be this same text.
  o.Key = ky::PackageKey("bench");
  auto prot = ky::kypack::WriteCabinets(entries, o);
  // Scrambling changes the finished cabinet in place, which is why this file is extracted with the
  // scrambled argument set.
  ky::kypack::Scramble(prot[0].Bytes, ky::settings::kScrambleByte);
  {
    std::ofstream(dir / "protected.cab", std::ios::binary) << prot[0].Bytes;
  }
  auto t1 = Clock::now();
  entries.clear();
  std::printf("package: %zu files, %.1f MB of data, cabinet %.1f MB (built in %.1f s)\n", fileCount,
              double(total) / 1048576.0, double(plain[0].Bytes.size()) / 1048576.0, Seconds(t0, t1));
  plain.clear();
  prot.clear();

  size_t files;
  uint64_t bytes;
  // One untimed round warms the file cache for both.
  Extract((dir / "bench.cab").string(), dir / "ours", false, "", files, bytes);
  double ours = 1e30, theirs = 1e30, protectedTime = 1e30;
  // The three extractions take turns in each round, so a slow spell of the machine does not hit
  // just one of them, and the smallest time of each is kept.
  for (int round = 0; round < 3; ++round) {
    ours = std::min(ours, Extract((dir / "bench.cab").string(), dir / "ours", false, "", files, bytes));
    // Removed before the clock starts, as Extract does with its own folder. The time taken for
    // cabextract includes starting the shell and the process.
    fs::remove_all(dir / "theirs");
    std::string cmd = "cabextract -q -d '" + (dir / "theirs").string() + "' '" + (dir / "bench.cab").string() + "'";
    auto a = Clock::now();
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "cabextract failed\n");
      return 1;
    }
    theirs = std::min(theirs, Seconds(a, Clock::now()));
    // Separate counters leave files and bytes with the figures of the plain extraction, which are
    // printed below.
    size_t pf;
    uint64_t pb;
    protectedTime = std::min(protectedTime, Extract((dir / "protected.cab").string(), dir / "prot", true, "bench", pf, pb));
  }
  std::printf("runtime extractor:            %.2f s (%zu files, %.1f MB/s)\n", ours, files, double(bytes) / 1048576.0 / ours);
  std::printf("cabextract (floor):           %.2f s\n", theirs);
  std::printf("ratio runtime / cabextract:   %.2f\n", ours / theirs);
  std::printf("scrambled + password:         %.2f s (ratio to cabextract %.2f)\n", protectedTime, protectedTime / theirs);
  fs::remove_all(dir);
  return 0;
}
