// Fuzzes the text forms of the registry layer and the "wininit.ini" rewrite.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sys/regtext.h"
#include "sys/version.h"
#include "sys/wininit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string sub;
  ky::SplitRegPath(text, sub);
  if (sub.size() > text.size()) std::abort();
  ky::RegTextToNumber(text, 0);
  auto bytes = ky::HexTextToBytes(text);
  const std::string hex = ky::BytesToHexText(bytes.data(), bytes.size());
  // Compares bytes with bytes and not with the input, so the input's own hex spelling need not
  // come back.
  if (ky::HexTextToBytes(hex) != bytes) std::abort();

  // Lines without line breaks or NULs survive the multi-string round trip.
  auto lines = ky::SplitTextLines(text);
  bool plain = true;
  for (const auto& l : lines)
    if (l.find('\0') != std::string::npos) plain = false;
  const std::string multi = ky::MultiStringData(lines);
  const std::string back = ky::MultiStringText(multi.data(), multi.size());
  // An empty list, or one whose last line is empty, is left out, because the comparison asks for
  // equal lists, length included.
  if (plain && !lines.empty() && !lines.back().empty() && ky::SplitTextLines(back) != lines) std::abort();

  ky::CompareVersionText(text, text.substr(size / 2));
  const std::string rewritten = ky::RewriteWininit(&text, ky::WininitEntries("C:\\S", "C:\\T"));
  // The new entry has the second argument left of the equals sign and must be present whatever the
  // old text held.
  if (rewritten.find("C:\\T=C:\\S") == std::string::npos) std::abort();
  return 0;
}
