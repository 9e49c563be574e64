// A small XML reader and writer for the scripted test plug-in's configuration (the plug-in
// depends on nothing of the engine). It reads what the engine writes for a CustomConfig
// (attribute values with raw < and >, characters written as &#xHH;) and what people write by
// hand (the five named entities, decimal and hexadecimal character references, comments, a
// leading <?xml ...?>). No DTDs, no CDATA.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ky::scripted {

struct XmlNode {
  std::string name;  // lower-cased
  std::vector<std::pair<std::string, std::string>> attributes;  // names lower-cased, values decoded
  std::vector<XmlNode> children;  // elements only
  std::string text;               // the element's text content, trimmed

  const std::string* Attribute(std::string_view attributeName) const;
  std::string AttributeOr(std::string_view attributeName, std::string_view fallback) const;
};

class XmlError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Parses the first element of the text (and everything inside it).
XmlNode ParseXml(std::string_view text);

// Writes an element back as text the engine's reader takes (values encoded as &#xHH;).
std::string WriteXml(const XmlNode& node);

std::string ToLower(std::string_view s);

}  // namespace ky::scripted
