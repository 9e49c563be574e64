/*
 * Turns text into a tree of XmlNode values by recursive descent and writes such a tree back as
 * text. ParseXml makes a Parser for one call; Document moves to the first element, and Element
 * calls itself for each child. They share one cursor, which only moves forward, and errors found
 * in the markup leave as XmlError with its offset. Names are lower-cased while reading, which is
 * what lets attribute lookups and end tags ignore case. Text after the first element is not looked
 * at.
 */
#include "minixml.h"

#include <cstdio>
#include <cstdlib>

namespace ky::scripted {

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Only the argument is lower-cased here, so the stored names must already be in lower case. Of two
// attributes with the same name the first is found. The pointer refers into the node and lasts
// only while its attributes stay unchanged.
const std::string* XmlNode::Attribute(std::string_view attributeName) const {
  std::string wanted = ToLower(attributeName);
  for (const auto& [n, v] : attributes)
    if (n == wanted) return &v;
  return nullptr;
}

std::string XmlNode::AttributeOr(std::string_view attributeName, std::string_view fallback) const {
  const std::string* v = Attribute(attributeName);
  return v ? *v : std::string(fallback);
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == ':' || c == '.';
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Replaces character and entity references in one left-to-right pass, so a decoded '&' is
// never read again as the start of a reference.
std::string Decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    size_t semi = s.find(';', i);
    // At most nine characters may stand between '&' and ';'. Otherwise the '&' is plain text, so a
    // stray one does not swallow what follows up to a distant semicolon.
    if (semi == std::string_view::npos || semi - i > 10) {
      out += s[i];
      continue;
    }
    std::string_view ref = s.substr(i + 1, semi - i - 1);
    long code = -1;
    if (ref.size() > 2 && ref[0] == '#' && (ref[1] == 'x' || ref[1] == 'X'))
      code = std::strtol(std::string(ref.substr(2)).c_str(), nullptr, 16);
    else if (ref.size() > 1 && ref[0] == '#')
      code = std::strtol(std::string(ref.substr(1)).c_str(), nullptr, 10);
    else if (ref == "lt") code = '<';
    else if (ref == "gt") code = '>';
    else if (ref == "amp") code = '&';
    else if (ref == "quot") code = '"';
    else if (ref == "apos") code = '\'';
    // One reference gives one byte: "&#x41;" becomes 'A' (65), while "&#300;" does not fit and
    // stays as written, like an unknown name, whose code is still -1.
    if (code < 0 || code > 255) {
      out += s[i];
      continue;
    }
    out += static_cast<char>(code);
    i = semi;
  }
  return out;
}

class Parser {
public:
  explicit Parser(std::string_view text) : s_(text) {}

  XmlNode Document() {
    for (;;) {
      SkipSpace();
      if (AtEnd()) Fail("no element");
      if (Starts("<?")) Skip("?>");
      else if (Starts("<!--")) Skip("-->");
      else if (Peek() == '<') return Element();
      else ++pos_;  // text before the first element is ignored
    }
  }

private:
  XmlNode Element() {
    XmlNode node;
    ++pos_;  // '<'
    node.name = ToLower(Name("element name"));
    for (;;) {
      SkipSpace();
      if (Starts("/>")) {
        pos_ += 2;
        return node;
      }
      if (Peek() == '>') {
        ++pos_;
        break;
      }
      std::string attr = ToLower(Name("attribute name"));
      SkipSpace();
      Expect('=');
      SkipSpace();
      char quote = Peek();
      if (quote != '"' && quote != '\'') Fail("quote expected");
      ++pos_;
      size_t end = s_.find(quote, pos_);
      if (end == std::string_view::npos) Fail("unterminated attribute value");
      // The closing quote is searched for in the raw text and decoding follows, so a "&quot;"
      // inside the value does not end it.
      node.attributes.emplace_back(attr, Decode(s_.substr(pos_, end - pos_)));
      pos_ = end + 1;
    }
    std::string text;
    for (;;) {
      if (AtEnd()) Fail("missing </" + node.name + ">");
      if (Starts("<!--")) {
        Skip("-->");
      } else if (Starts("</")) {
        pos_ += 2;
        std::string endName = ToLower(Name("end tag name"));
        if (endName != node.name) Fail("</" + endName + "> closes <" + node.name + ">");
        SkipSpace();
        Expect('>');
        // Text around child elements is joined, so "<a>x<b/>y</a>" gives "xy" and its place among
        // the children is lost. Trimming comes after decoding, so an encoded space at either end
        // goes too.
        node.text = Trim(Decode(text));
        return node;
      } else if (Peek() == '<') {
        node.children.push_back(Element());
      } else {
        text += s_[pos_++];
      }
    }
  }

  std::string Name(const char* what) {
    size_t start = pos_;
    while (!AtEnd() && IsNameChar(s_[pos_])) ++pos_;
    if (start == pos_) Fail(std::string(what) + " expected");
    return std::string(s_.substr(start, pos_ - start));
  }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string("'") + c + "' expected");
    ++pos_;
  }
  void Skip(std::string_view terminator) {
    size_t end = s_.find(terminator, pos_);
    if (end == std::string_view::npos) Fail("unterminated markup");
    pos_ = end + terminator.size();
  }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(s_[pos_])) ++pos_;
  }
  // substr throws if it starts past the end, so pos_ must never exceed the size. At the end itself
  // it gives an empty view, which matches no marker.
  bool Starts(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }
  bool AtEnd() const { return pos_ >= s_.size(); }
  char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }
  [[noreturn]] void Fail(const std::string& why) const {
    throw XmlError("XML: " + why + " at offset " + std::to_string(pos_));
  }

  std::string_view s_;
  size_t pos_ = 0;
};

void Write(const XmlNode& node, std::string& out) {
  out += '<';
  out += node.name;
  for (const auto& [n, v] : node.attributes) {
    out += ' ';
    out += n;
    out += "=\"";
    for (char ch : v) {
      unsigned char c = static_cast<unsigned char>(ch);
      // The unsigned copy matters: where char is signed, bytes from 128 up would be negative and
      // count as below 32. A TAB becomes "&#x09;", six characters and the NUL, which fits buf.
      if (c < 32 || c == '&' || c == '"' || (c >= 127 && c <= 191)) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "&#x%02X;", c);
        out += buf;
      } else {
        out += ch;
      }
    }
    out += '"';
  }
  if (node.children.empty() && node.text.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  out += node.text;
  for (const XmlNode& child : node.children) Write(child, out);
  out += "</";
  out += node.name;
  out += '>';
}

}  // namespace

XmlNode ParseXml(std::string_view text) { return Parser(text).Document(); }

std::string WriteXml(const XmlNode& node) {
  std::string out;
  Write(node, out);
  return out;
}

}  // namespace ky::scripted
