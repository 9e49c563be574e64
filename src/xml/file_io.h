// The file seam of the XML layer: whole-file read and replace. A POSIX implementation
// serves native builds, a Windows one (file_io_win.cpp) the Windows build.
#pragma once

#include <string>

namespace ky::xmlfile {

// Reads the whole file. False when it does not exist, cannot be opened (it is opened for
// reading; other processes may read it but not write it) or fewer bytes than its size
// could be read.
bool ReadWholeFile(const std::string& fileName, std::string& content);

// Replaces the file (whatever its attributes) with `content`: the text is written to
// fileName + ".~new" and then moved over the file, so a write that fails leaves the old file
// as it was. True only when every byte was written and the file replaced. The folder is not
// created.
bool RewriteFile(const std::string& fileName, const std::string& content);

}  // namespace ky::xmlfile
