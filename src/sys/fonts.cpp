/*
 * Wraps the GDI font-table calls; telling other programs about the change is a separate step.
 */
#include "sys/fonts.h"

#include "sys/win.h"

namespace ky {

bool AddFontFile(const std::string& file) { return AddFontResourceA(file.c_str()) != 0; }

bool RemoveFontFile(const std::string& file) { return RemoveFontResourceA(file.c_str()) != 0; }

void BroadcastFontChange() {
  DWORD_PTR result = 0;
  // The time limit counts per window, so several slow ones add up.
  SendMessageTimeoutA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
}

}  // namespace ky
