// What the packer records about a file to install: the version of its version resource and
// the name of a TrueType font.
#pragma once

#include <string>

namespace ky::kypack {

// "%d.%d.%d.%d" of the file version in the fixed file information of a PE file's version
// resource; empty when the bytes are no PE file or carry no version resource.
std::string FileVersionText(const std::string& bytes);

// The full font name (name id 4) of a TrueType or OpenType font, preferring the Windows
// English entry; empty when the bytes are no font or have no such name.
std::string TrueTypeFontName(const std::string& bytes);

}  // namespace ky::kypack
