// Helpers of the package tests: a temporary folder and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <string>

namespace ky::test {

class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
// Deterministic pseudo-random bytes (compressible when `text` is true).
std::string SampleData(size_t size, uint32_t seed, bool text = false);

}  // namespace ky::test
