// Replacement at restart on Windows 95/98/Me: the "[Rename]" section of "wininit.ini".
#pragma once

#include <string>
#include <vector>

namespace ky {

// The new text of "wininit.ini" (lines ended by CR LF). oldText is the old file's text, or
// null when there was none. The old lines are copied trimmed; the entries go into the first
// "[Rename]" section, before the empty line or the section header that ends it (or at the end
// of the file); without such a section, "[Rename]" and the entries are appended. Portable.
std::string RewriteWininit(const std::string* oldText, const std::vector<std::string>& entries);

// The "[Rename]" entries for replacing target by source at restart (short paths): with a
// target "NUL=" + target, then target + "=" + source; without one "NUL=" + source. Portable.
std::vector<std::string> WininitEntries(const std::string& shortSource, const std::string& shortTarget);

// Windows only: the Windows 95/98/Me form of ReplaceAtRestart on the "wininit.ini" of
// windowsFolder (full paths expected; target empty: source is deleted). The RunOnce value that
// restores a long target name is written too.
void ReplaceAtRestartWininit(const std::string& source, const std::string& target,
                             const std::string& windowsFolder);

}  // namespace ky
