// The text side of the registry layer: registry paths and the text forms of values. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ky {

// Registry type codes.
constexpr uint32_t kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDword = 4, kRegMultiSz = 7;

// The predefined roots a registry path can start with.
enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine, Users };

struct TRootKey {
  const char* Name;
  RegRoot Key;
};

// The root table in search order: the short names, then the long ones.
extern const TRootKey kRootKeys[8];

// Splits "ROOT\sub\key" into the root and the subkey ("HKLM" and "HKLM\" give an empty
// subkey). An unknown first component leaves the whole path as a subkey of HKEY_CURRENT_USER.
RegRoot SplitRegPath(const std::string& path, std::string& subKey);

// Reads the whole text as a signed 32-bit decimal, or "$"-prefixed hexadecimal, number.
bool ParseInt32(const std::string& text, int32_t& value);

// The registry's text-to-number rule: a 32-bit number, also admitting the unsigned range up
// to 4294967295; def when the text is no number.
uint32_t RegTextToNumber(const std::string& text, uint32_t def);

// The bytes of a hexadecimal text ("0a 1B ff" -> 0A 1B FF): spaces removed, a final odd
// character ignored, a pair that is not hexadecimal gives 0.
std::vector<uint8_t> HexTextToBytes(const std::string& text);

// Two upper-case hexadecimal digits per byte, no separators.
std::string BytesToHexText(const uint8_t* data, size_t count);

// Splits a text into lines at CR LF, CR or LF (a final line break adds no empty line).
std::vector<std::string> SplitTextLines(const std::string& text);

// The REG_MULTI_SZ data of a list of lines: every line followed by NUL, then one more NUL
// (an empty list gives a single NUL).
std::string MultiStringData(const std::vector<std::string>& lines);

// The text of REG_MULTI_SZ data as read (size bytes): the final pair of NULs dropped (as many
// of them as are there), every other NUL replaced by CR LF.
std::string MultiStringText(const char* data, size_t size);

// The text of REG_SZ data as read: a final NUL dropped.
std::string StringValueText(const char* data, size_t size);

}  // namespace ky
