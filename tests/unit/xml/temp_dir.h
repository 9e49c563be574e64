// A fresh temporary folder for one test, removed with its content afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace ky::test {

class TempDirTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::random_device rd;
    // Two random numbers keep the folders of tests that run at the same time apart.
    dir_ = std::filesystem::temp_directory_path() / ("ky_xml_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // Gives back the write permission that a test may have removed, since a read-only file can
    // stop the removal on Windows.
    for (auto& e : std::filesystem::recursive_directory_iterator(dir_, ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static void WriteRaw(const std::string& path, const std::string& content) {
    // Binary mode keeps line ends as given, which the byte-exact comparisons need.
    std::ofstream f(path, std::ios::binary);
    f << content;
  }
  // A file that cannot be opened reads as an empty string, so absence needs its own check.
  static std::string ReadRaw(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  std::filesystem::path dir_;
};

}  // namespace ky::test
