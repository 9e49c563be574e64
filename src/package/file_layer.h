// The replaceable file layer under the cabinet extractor and the container reader.
// The portable implementation uses the C library; the extractor library on Windows
// substitutes its own for file times and attributes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ky {

class TFile {
public:
  virtual ~TFile() = default;
  // Bytes read (0 at the end), or -1 on error.
  virtual int64_t Read(void* buffer, size_t size) = 0;
  // Bytes written, or -1 on error.
  virtual int64_t Write(const void* buffer, size_t size) = 0;
  // origin: 0 from the start, 1 from the current position, 2 from the end.
  virtual bool Seek(int64_t offset, int origin) = 0;
  virtual int64_t Tell() = 0;
  virtual int64_t Size() = 0;
};

class TFileLayer {
public:
  virtual ~TFileLayer() = default;
  // Opens an existing file for reading (others may read it), or none.
  virtual std::unique_ptr<TFile> OpenRead(const std::string& path) = 0;
  // Creates a file, or empties an existing one, for writing; none on failure.
  virtual std::unique_ptr<TFile> Create(const std::string& path) = 0;
  // Opens an existing file of exactly `size` bytes for reading and writing, with its attribute
  // bits; none when it is missing, of another size, read-only or in use.
  virtual std::unique_ptr<TFile> OpenExisting(const std::string& path, uint32_t size, uint32_t& attributes) {
    return nullptr;
  }
  virtual bool Exists(const std::string& path) = 0;
  // Sets the local DOS date and time and the attribute bits (read-only, hidden, system,
  // archive) of a closed file. False when nothing could be set.
  virtual bool SetTimeAndAttributes(const std::string& path, uint16_t dosDate, uint16_t dosTime,
                                    uint32_t attributes) = 0;
};

// The C-library implementation (shared, stateless).
TFileLayer& StdFileLayer();

// The folder separator of the platform ('\\' on Windows, '/' elsewhere).
char PathSeparator();
// A folder path with a trailing separator (an empty path stays empty).
std::string WithTrailingSeparator(const std::string& folder);

}  // namespace ky

namespace ky {
// The whole content of a file; false when it cannot be opened or read.
bool LoadWholeFile(TFileLayer& files, const std::string& path, std::string& content);
}  // namespace ky
