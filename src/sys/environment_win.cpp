/*
 * Reads one environment variable of the process and broadcasts a settings change; the two
 * functions share no state.
 */
#include "sys/environment.h"

#include <vector>

#include "sys/win.h"

namespace ky {

std::string ProcessEnvironmentVariable(const std::string& name) {
  if (name.empty()) return std::string();
  DWORD n = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
  if (n == 0) return std::string();
  std::vector<char> buf(n + 1);
  n = GetEnvironmentVariableA(name.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
  // On success n leaves out the terminating null; a value that grew between the calls gives n >=
  // buf.size() and an empty result.
  return n < buf.size() ? std::string(buf.data(), n) : std::string();
}

void BroadcastEnvironmentChange() {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("Environment"),
                      SMTO_ABORTIFHUNG, 5000, &result);
}

}  // namespace ky
