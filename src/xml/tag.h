// The XML tree of the system's own dialect: elements with attributes, text and comments.
// Parse() reads the dialect (see parser.cpp), GetXML() writes it back with TAB indentation
// and CR LF line ends, without an XML declaration.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sys/errors.h"
#include "xml/persistent.h"

namespace ky {

// Malformed XML text. The message ends with " Line %d, position %d.".
class TXMLParserError : public Exception {
public:
  explicit TXMLParserError(const std::string& message) : Exception(message) {}
};

enum class TXMLTagKind : std::uint8_t { Element = 0, Text = 1, Comment = 2 };

class TXMLTag;

// The children of a tag: owns its items; adding an item makes the owner its parent.
class TXMLTagList {
public:
  explicit TXMLTagList(TXMLTag* owner) : owner_(owner) {}
  ~TXMLTagList() { Clear(); }
  TXMLTagList(const TXMLTagList&) = delete;
  TXMLTagList& operator=(const TXMLTagList&) = delete;

  int Add(std::unique_ptr<TXMLTag> tag);  // returns the index
  TXMLTag* Items(int index) const;        // raises ky::Exception when out of range
  TXMLTag* operator[](int index) const { return Items(index); }
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear();  // destroys every item (without recursion, so deep trees are safe)
  TXMLTag* Owner() const { return owner_; }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

private:
  TXMLTag* owner_;
  std::vector<std::unique_ptr<TXMLTag>> items_;
};

class TXMLTag : public TPersistent {
public:
  TXMLTag() = default;
  explicit TXMLTag(const std::string& name) { SetName(name); }
  TXMLTag(const TXMLTag&) = delete;
  TXMLTag& operator=(const TXMLTag&) = delete;

  TXMLTagKind Kind = TXMLTagKind::Element;
  TXMLTag* Parent = nullptr;         // not owned; none for a root
  TXMLTagList Children{this};        // owned, document order
  std::vector<std::string> Attributes;  // "name=value" lines, document order, duplicates kept
  std::string Text;                  // text of a text or comment node
  std::int32_t Column = 0;           // 1-based column of the "<" (parsed elements below the root)
  std::int32_t Line = 0;             // 1-based line of that "<"

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);  // stored lower-cased

  // Empties name, text and attributes, destroys the children, makes the node an element.
  void Clear();
  // Clear, then parses `text` into this node: the first element of the text becomes this
  // node. Raises TXMLParserError on malformed text; what was built up to the error stays.
  void Parse(const std::string& text);

  std::string GetXML(int depth) const;
  void WriteXML(std::string& out, int depth) const;  // appends GetXML(depth) to `out`
  std::string AsString() const { return GetXML(0); }
  // The attribute part of a start tag: name="value" pieces joined by spaces.
  std::string AttributesText() const;

  // False when the file is missing, cannot be opened or is short; parse errors propagate.
  bool LoadFromFile(const std::string& fileName);
  // False when Name is empty or the file cannot be written in full. Replaces the file.
  bool SaveToFile(const std::string& fileName) const;

  // A tag source is deep-copied (kind, name, text, attributes, children); any other source
  // writes itself into this tag.
  void Assign(const TPersistent& source) override;
  std::string ClassName() const override { return "TXMLTag"; }

  // Convenience for callers building trees: appends a new child element and returns it.
  TXMLTag* AddElement(const std::string& name);
  // The value of the first attribute called `name` (ignoring case), or `def`.
  std::string AttributeValue(const std::string& name, const std::string& def = "") const;

private:
  std::string name_;
};

// "name" and "value" of one attribute line (split at the first "=").
std::string AttributeName(const std::string& line);
std::string AttributeValueOf(const std::string& line);

}  // namespace ky
