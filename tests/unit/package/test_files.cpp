/*
 * Provides the disk side of the package tests: a folder that lives as long as its object,
 * whole-file binary reads and writes, and repeatable sample contents. Tests build their paths from
 * the folder object and pass them to the read and write functions, which throw when a file cannot
 * be opened or written. Anything kept in the folder is gone once the object is destroyed, so
 * handles to it should be closed before that.
 */
#include "package/test_files.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace ky::test {

TTempDir::TTempDir() {
  std::random_device rd;
  // create_directory returns false when the name is already taken, so another random number is
  // tried, up to 100 times.
  for (int i = 0; i < 100; ++i) {
    auto p = std::filesystem::temp_directory_path() / ("kypkg-" + std::to_string(rd()));
    if (std::filesystem::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // Extracted files may be read-only.
  for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  // The error code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The same size, seed and mode give the same bytes, as the sequence of mt19937 is fixed by the
// standard. Text mostly repeats the word list by position, with about one character in seven
// picked at random, so it compresses without being a plain repetition.
std::string SampleData(size_t size, uint32_t seed, bool text) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  static const char kWords[] = "lorem ipsum dolor sit amet setup package cabinet ";
  for (size_t i = 0; i < size; ++i)
    out[i] = text ? kWords[(gen() % 7 == 0) ? gen() % (sizeof kWords - 1) : i % (sizeof kWords - 1)] : char(gen());
  return out;
}

}  // namespace ky::test
