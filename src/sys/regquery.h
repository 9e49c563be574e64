// The registry layer's tests, queries and reads (registry.h adds the writers and deleters), on
// text paths such as "HKLM\SOFTWARE\Vendor\". The value name ("param") travels separately; an
// empty name addresses the key's default value. No operation throws or shows a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sys/regtext.h"

namespace ky {

// Access masks.
constexpr uint32_t kKeyRead = 0x20019, kKeyWrite = 0x20006, kKeyWow64_64 = 0x100;

// Tests and queries.
bool KeyExists(const std::string& path);
bool ParamExists(const std::string& path, const std::string& param);
bool KeyHasParams(const std::string& path);
uint32_t GetParamType(const std::string& path, const std::string& param);  // 0: cannot be read
uint32_t GetParamSize(const std::string& path, const std::string& param);  // 0: cannot be read
// Clears list, then appends the names of the key's direct subkeys in enumeration order.
void ListSubKeys(const std::string& path, std::vector<std::string>& list);
// Clears list, then appends the names of the key's values in enumeration order ("" for the
// default value).
void ListParams(const std::string& path, std::vector<std::string>& list);

// Reading.
// RegQueryValueExA into buffer (null: size only); size is in and out.
bool ReadParamRaw(const std::string& path, const std::string& param, void* buffer, uint32_t& size);
bool ReadParamBinary(const std::string& path, const std::string& param, std::vector<uint8_t>& data);
int32_t ReadParamInt(const std::string& path, const std::string& param, int32_t def);
std::string ReadParamString(const std::string& path, const std::string& param, const std::string& def,
                            bool expand);
// The value as text by its type: REG_SZ as stored, REG_EXPAND_SZ expanded, REG_BINARY as
// upper-case hexadecimal, REG_DWORD as unsigned decimal, REG_MULTI_SZ with CR LF between the
// lines; def for any other type and for a missing value.
std::string ReadParam(const std::string& path, const std::string& param, const std::string& def);

// On a 64-bit Windows: turns off file-system redirection for the calling thread and makes
// every later open and create use the 64-bit registry view. Elsewhere changes nothing. (A
// setting of the calling thread and the layer, no change to the system.)
void Enable64BitMode();

// The access bits ORed into every open and create (0, or 0x100 after Enable64BitMode).
uint32_t RegViewFlag();
// True when the system has RegDeleteKeyExA.
bool HasRegDeleteKeyEx();

}  // namespace ky
