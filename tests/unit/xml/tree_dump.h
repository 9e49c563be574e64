// A compact text form of a tag tree for table-driven tests:
// element  name[attr|attr](child,child)   text "text"   comment <!text>
#pragma once

#include <string>

#include "xml/tag.h"

namespace ky::test {

inline std::string Dump(const TXMLTag& tag) {
  switch (tag.Kind) {
    case TXMLTagKind::Text:
      return "\"" + tag.Text + "\"";
    case TXMLTagKind::Comment:
      return "<!" + tag.Text + ">";
    case TXMLTagKind::Element:
      break;
  }
  std::string out = tag.Name();
  if (!tag.Attributes.empty()) {
    out += "[";
    for (size_t i = 0; i < tag.Attributes.size(); ++i) out += (i ? "|" : "") + tag.Attributes[i];
    out += "]";
  }
  if (tag.Children.Count() > 0) {
    out += "(";
    for (int i = 0; i < tag.Children.Count(); ++i) out += (i ? "," : "") + Dump(*tag.Children[i]);
    out += ")";
  }
  return out;
}

}  // namespace ky::test
