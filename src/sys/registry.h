// The registry layer: every registry read, write, test, enumeration and deletion of the
// engine, on text paths such as "HKLM\SOFTWARE\Vendor\". The tests, queries and reads are in
// sys/regquery.h (included here), for code that only reads. No operation throws or shows a
// message: each answers a truth value or the caller's default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sys/regquery.h"

namespace ky {

// Writing: each creates the key path when missing.
bool WriteParamRaw(const std::string& path, const std::string& param, uint32_t type, uint32_t size,
                   const void* data);
bool WriteParamString(const std::string& path, const std::string& param, const std::string& text);
bool WriteParamExpandString(const std::string& path, const std::string& param, const std::string& text);
bool WriteParamInt(const std::string& path, const std::string& param, uint32_t value);
bool WriteParamBinary(const std::string& path, const std::string& param, const void* data, uint32_t count);
bool WriteParamHex(const std::string& path, const std::string& param, const std::string& hex);
bool WriteParamMulti(const std::string& path, const std::string& param, const std::vector<std::string>& lines);
bool WriteParamMultiText(const std::string& path, const std::string& param, const std::string& text);
// A value given as text with a type code 1, 2, 3, 4 or 7; any other code writes nothing.
bool WriteParam(const std::string& path, const std::string& param, uint32_t type, const std::string& text);

// Deleting.
bool DeleteParam(const std::string& path, const std::string& param);
// Deletes the key; with recursive its subkeys first (their failures ignored).
bool DeleteKey(const std::string& path, bool recursive);

// prefix + a random number, not yet a value name of the key.
std::string MakeUniqueParamName(const std::string& path, const std::string& prefix);


}  // namespace ky
