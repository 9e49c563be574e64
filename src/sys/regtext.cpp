/*
 * Converts between registry paths or raw value data and the texts the engine works with, without
 * calling the system. SplitRegPath separates the root from the subkey, ParseInt32 underlies the
 * number rule, and the other functions turn hexadecimal, multi-line and plain string data into
 * text or back. Nothing is kept between calls, and malformed input leads to a fallback value or
 * false, not an exception.
 */
#include "sys/regtext.h"

#include "sys/paths.h"

namespace ky {

const TRootKey kRootKeys[8] = {
    {"HKCR", RegRoot::ClassesRoot},
    {"HKCU", RegRoot::CurrentUser},
    {"HKLM", RegRoot::LocalMachine},
    {"HKU", RegRoot::Users},
    {"HKEY_CLASSES_ROOT", RegRoot::ClassesRoot},
    {"HKEY_CURRENT_USER", RegRoot::CurrentUser},
    {"HKEY_LOCAL_MACHINE", RegRoot::LocalMachine},
    {"HKEY_USERS", RegRoot::Users},
};

// "HKLM\SOFTWARE\Vendor\" gives LocalMachine and "SOFTWARE\Vendor". The first component must match
// a root name as a whole, ignoring case; "Software\X" matches none and stays complete as the
// subkey.
RegRoot SplitRegPath(const std::string& path, std::string& subKey) {
  std::string p = RemoveBackslash(path);
  size_t slash = p.find('\\');
  std::string first = slash == std::string::npos ? p : p.substr(0, slash);
  for (const auto& root : kRootKeys) {
    if (SameText(first, root.Name)) {
      subKey = slash == std::string::npos ? std::string() : p.substr(slash + 1);
      return root.Key;
    }
  }
  subKey = p;
  return RegRoot::CurrentUser;
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// value is written only on success. Hexadecimal covers all 32 bits, so "$FFFFFFFF" gives -1, while
// decimal text must fit the signed range.
bool ParseInt32(const std::string& text, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return false;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint64_t>(d);
      // Checking after every digit keeps v small enough that the next multiplication cannot
      // overflow 64 bits.
      if (v > 0xFFFFFFFFull) return false;
    }
    uint32_t u = static_cast<uint32_t>(v);
    if (negative) u = 0u - u;
    value = static_cast<int32_t>(u);
    return true;
  }
  if (i == text.size()) return false;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    // One more than the positive limit is let through, because "-2147483648" is valid; without the
    // minus sign the check below rejects it.
    if (v > 2147483648ull) return false;
  }
  if (!negative && v > 2147483647ull) return false;
  value = negative ? static_cast<int32_t>(0 - static_cast<int64_t>(v)) : static_cast<int32_t>(v);
  return true;
}

uint32_t RegTextToNumber(const std::string& text, uint32_t def) {
  int32_t v = 0;
  if (ParseInt32(text, v)) return static_cast<uint32_t>(v);
  if (text.size() >= 2) {
    int32_t head = 0, last = 0;
    // For numbers beyond the signed range the last digit is split off: "4294967295" gives
    // 429496729 and 5, joined again in unsigned arithmetic.
    if (ParseInt32(text.substr(0, text.size() - 1), head) && ParseInt32(text.substr(text.size() - 1), last))
      return static_cast<uint32_t>(head) * 10u + static_cast<uint32_t>(last);
  }
  return def;
}

std::vector<uint8_t> HexTextToBytes(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != ' ') t += c;
  std::vector<uint8_t> bytes(t.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    char a = t[2 * i], b = t[2 * i + 1];
    int v = 0;
    // A pair may also be "$" and one digit: "$A" gives 10.
    if (a == '$') {
      v = HexDigit(b);
    } else {
      int hi = HexDigit(a), lo = HexDigit(b);
      v = (hi < 0 || lo < 0) ? 0 : hi * 16 + lo;
    }
    bytes[i] = static_cast<uint8_t>(v < 0 ? 0 : v);
  }
  return bytes;
}

std::string BytesToHexText(const uint8_t* data, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

// An empty line between breaks is kept: "a", CR LF, LF, "b" gives "a", "" and "b". An empty text
// gives no lines.
std::vector<std::string> SplitTextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t e = text.find_first_of("\r\n", i);
    if (e == std::string::npos) {
      lines.push_back(text.substr(i));
      break;
    }
    lines.push_back(text.substr(i, e - i));
    i = e + 1;
    if (text[e] == '\r' && i < text.size() && text[i] == '\n') ++i;
  }
  return lines;
}

// Each CR becomes the NUL and each LF is dropped, so a line that itself holds CR LF is stored as
// two strings. "a" and "b" give 5 bytes: a, NUL, b, NUL, NUL.
std::string MultiStringData(const std::vector<std::string>& lines) {
  std::string joined;
  for (const auto& l : lines) joined += l + "\r\n";
  std::string data;
  data.reserve(joined.size() + 1);
  for (char c : joined) {
    if (c == '\n') continue;
    data += c == '\r' ? '\0' : c;
  }
  data += '\0';
  return data;
}

std::string MultiStringText(const char* data, size_t size) {
  // Well-formed data ends in two NULs; data written without them loses no line.
  size_t keep = size;
  // At most two NULs are dropped, so further empty strings at the end survive as line breaks. The
  // 5 bytes a, NUL, b, NUL, NUL keep 3 and give "a", CR LF, "b".
  for (int i = 0; i < 2 && keep > 0 && data[keep - 1] == '\0'; ++i) --keep;
  std::string out;
  for (size_t i = 0; i < keep; ++i) {
    if (data[i] == '\0')
      out += "\r\n";
    else
      out += data[i];
  }
  return out;
}

std::string StringValueText(const char* data, size_t size) {
  // Only one NUL goes; any others stay inside the result, which is built by length.
  if (size > 0 && data[size - 1] == '\0') --size;
  return std::string(data, size);
}

}  // namespace ky
