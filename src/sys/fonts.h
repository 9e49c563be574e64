// Font resources of the running session.
#pragma once

#include <string>

namespace ky {

// AddFontResourceA / RemoveFontResourceA of the font file; true on success.
bool AddFontFile(const std::string& file);
bool RemoveFontFile(const std::string& file);
// Tells every top-level window that the fonts changed (WM_FONTCHANGE to HWND_BROADCAST).
void BroadcastFontChange();

}  // namespace ky
