// The parser of the XML dialect: a character-level state machine over the whole text.
//
// Before a character is looked at, TAB, LF and CR become spaces; a space that follows a
// space is skipped, except in a comment body and in an attribute value. Text runs are
// trimmed into text nodes; comment bodies are kept raw. Attribute values must be quoted and
// understand only the character reference "&#xHH;". Processing instructions are skipped;
// "<!" must start a comment. Reaching the end of the text ends parsing without an error.
// An end tag before any start tag is reported as "Syntax error." at the "/".
#include <cstdio>

#include "xml/tag.h"
#include "xml/text.h"
#include "sys/cformat.h"

namespace ky {

namespace {

enum class State {
  Text,
  TagOpen,
  TagName,
  EndTagName,
  EndTagClose,
  AttrName,
  BeforeEquals,
  BeforeValue,
  Value,
  AfterValue,
  Markup,
  CommentOpen,
  CommentBody,
  CommentClose,
  PI,
  PIEnd,
};

inline bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes "&#xHH;" references, scanning from the last character to the first, then trims.
// Each "&" followed by "#", "x" and three more characters is replaced, with those five, by
// the character HH (0 when HH is not hexadecimal), whatever the sixth character is.
std::string DecodeValue(const std::string& value) {
  if (value.find('&') == std::string::npos) return xmltext::Trim(value);
  std::string rev;  // the part already scanned, reversed
  rev.reserve(value.size());
  for (size_t i = value.size(); i-- > 0;) {
    char c = value[i];
    size_t n = rev.size();
    if (c == '&' && n >= 5 && rev[n - 1] == '#' && rev[n - 2] == 'x') {
      int hi = HexDigit(rev[n - 3]), lo = HexDigit(rev[n - 4]);
      int code = (hi < 0 || lo < 0) ? 0 : hi * 16 + lo;
      rev.resize(n - 5);
      rev += static_cast<char>(code);
    } else {
      rev += c;
    }
  }
  return xmltext::Trim(std::string(rev.rbegin(), rev.rend()));
}

[[noreturn]] void Fail(const std::string& text, size_t index, const std::string& message) {
  int line = 1, pos = 1;
  size_t end = index < text.size() ? index : text.size();
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      pos = 1;
    } else if (text[i] != '\r') {
      ++pos;
    }
  }
  char suffix[64];
  FormatC(suffix, sizeof suffix, " Line %d, position %d.", line, pos);
  throw TXMLParserError(message + suffix);
}

const char kInvalidTagChar[] = "Invalid character in the tag name.";
const char kRightAngle[] = "Right angle bracket (\">\") expected.";

}  // namespace

void TXMLTag::Parse(const std::string& text) {
  Clear();
  TXMLTag* cur = nullptr;  // the element being filled; none until the first start tag
  State state = State::Text;
  std::string accum, endName, attrName, attrValue;
  char quote = '"';
  int dashes = 0;
  char prev = '\0';
  std::int32_t line = 1, column = 1;  // of the character at index i

  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char raw = text[i];
    char c = raw;
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    const bool skip = c == ' ' && prev == ' ' && state != State::CommentBody && state != State::Value;
    prev = c;
    const std::int32_t charLine = line, charColumn = column;
    if (raw == '\n') {
      ++line;
      column = 1;
    } else if (raw != '\r') {
      ++column;
    }
    if (skip) continue;

    // A character handed on to the next state is looked at again by that state; a space
    // handed on is then skipped as a repeated space.
    bool again = true;
    while (again) {
      again = false;
      switch (state) {
        case State::Text:
          if (c == '<') {
            if (cur) {
              auto node = std::make_unique<TXMLTag>();
              node->Kind = TXMLTagKind::Text;
              node->Text = xmltext::Trim(accum);
              cur->Children.Add(std::move(node));
            }
            accum.clear();
            state = State::TagOpen;
          } else {
            accum += c;
          }
          break;

        case State::TagOpen:
          if (c == '!') {
            state = State::Markup;
          } else if (c == '/') {
            if (!cur) Fail(text, i, "Syntax error.");
            endName.clear();
            state = State::EndTagName;
          } else if (c == '?') {
            state = State::PI;
          } else if (IsNameChar(c)) {
            if (!cur) {
              name_.assign(1, Lower(c));
              cur = this;
            } else {
              auto node = std::make_unique<TXMLTag>();
              node->name_.assign(1, Lower(c));
              node->Column = charColumn - 1;
              node->Line = charLine;
              TXMLTag* raw_node = node.get();
              cur->Children.Add(std::move(node));
              cur = raw_node;
            }
            state = State::TagName;
          } else {
            Fail(text, i, kInvalidTagChar);
          }
          break;

        case State::TagName:
          if (c == ' ') {
            attrName.clear();
            state = State::AttrName;
          } else if (c == '/') {
            endName = cur->name_;
            state = State::EndTagClose;
          } else if (c == '>') {
            state = State::Text;
          } else if (IsNameChar(c)) {
            cur->name_ += Lower(c);
          } else {
            Fail(text, i, kInvalidTagChar);
          }
          break;

        case State::EndTagName:
          if (IsNameChar(c)) {
            endName += c;
          } else {
            state = State::EndTagClose;
            if (c == ' ') break;  // handed on and skipped as a repeated space
            again = true;
          }
          break;

        case State::EndTagClose:
          if (c != '>') Fail(text, i, kRightAngle);
          if (!xmltext::SameText(endName, cur->name_))
            Fail(text, i - endName.size(),
                 "End tag \"" + endName + "\" does not match the start tag \"" + cur->name_ + "\".");
          if (cur == this) return;  // the root is closed: the rest of the text is ignored
          cur = cur->Parent;
          state = State::Text;
          break;

        case State::AttrName:
          if (c == ' ' || c == '=') {
            if (attrName.empty()) Fail(text, i, "Attribute name expected.");
            state = State::BeforeEquals;
            if (c == '=') again = true;
          } else if (c == '/') {
            endName = cur->name_;
            state = State::EndTagClose;
          } else if (c == '>') {
            state = State::Text;
          } else if (IsNameChar(c)) {
            attrName += c;
          } else {
            Fail(text, i, "Invalid character in the attribute name.");
          }
          break;

        case State::BeforeEquals:
          if (c == '=') {
            state = State::BeforeValue;
          } else if (c != ' ') {
            Fail(text, i, "Equals sign (\"=\") expected between attribute name and value.");
          }
          break;

        case State::BeforeValue:
          if (c == '"' || c == '\'') {
            quote = c;
            attrValue.clear();
            state = State::Value;
          } else if (c != ' ') {
            Fail(text, i, "Opening quote character (single or double) expected.");
          }
          break;

        case State::Value:
          if (c == quote) {
            cur->Attributes.push_back(attrName + "=" + DecodeValue(attrValue));
            state = State::AfterValue;
          } else {
            attrValue += c;
          }
          break;

        case State::AfterValue:
          if (c == ' ') {
            attrName.clear();
            state = State::AttrName;
          } else if (c == '/') {
            endName = cur->name_;
            state = State::EndTagClose;
          } else if (c == '>') {
            state = State::Text;
          } else {
            Fail(text, i, "White space or tag closing expected.");
          }
          break;

        case State::Markup:
          if (c != '-') Fail(text, i - 1, "Syntax error.");
          state = State::CommentOpen;
          break;

        case State::CommentOpen:
          if (c != '-') Fail(text, i - 1, "Double-hyphen (\"--\") expected.");
          accum.clear();
          dashes = 0;
          state = State::CommentBody;
          break;

        case State::CommentBody:
          accum += raw;
          if (c == '-') {
            if (dashes == 1) state = State::CommentClose;
            ++dashes;
          } else {
            dashes = 0;
          }
          break;

        case State::CommentClose:
          if (c != '>') Fail(text, i, kRightAngle);
          if (cur) {
            auto node = std::make_unique<TXMLTag>();
            node->Kind = TXMLTagKind::Comment;
            node->Text = accum.substr(0, accum.size() - 2);
            cur->Children.Add(std::move(node));
          }
          accum.clear();
          state = State::Text;
          break;

        case State::PI:
          if (c == '?') state = State::PIEnd;
          break;

        case State::PIEnd:
          if (c != '>') Fail(text, i, kRightAngle);
          state = State::Text;
          break;
      }
    }
  }
}

}  // namespace ky
