/*
 * Carries out the tree work of XML nodes: adding children, looking up attributes, writing text,
 * copying and destroying. Each child list owns its nodes, while the Parent pointers set on adding
 * only lead back up. Destroying, writing and copying keep their open nodes in a vector, so deep
 * nesting does not use up the call stack. Saving builds the whole text before the file is written,
 * and loading reads the whole file before the tree is replaced.
 */
#include "xml/tag.h"

#include "xml/file_io.h"
#include "xml/text.h"

namespace ky {

using namespace xmltext;

// ---- TXMLTagList ----

int TXMLTagList::Add(std::unique_ptr<TXMLTag> tag) {
  if (!tag) throw Exception("Cannot add an empty tag");
  // Must precede the move, because tag is null once items_ has taken it over.
  tag->Parent = owner_;
  items_.push_back(std::move(tag));
  return Count() - 1;
}

void TXMLTagList::Clear() {
  // Destroy the subtree iteratively: each node is detached from its children before it goes.
  std::vector<std::unique_ptr<TXMLTag>> pending = std::move(items_);
  // A moved-from vector is only guaranteed to be in some valid state, so it is emptied explicitly.
  items_.clear();
  while (!pending.empty()) {
    std::unique_ptr<TXMLTag> tag = std::move(pending.back());
    pending.pop_back();
    // With its children moved to pending, the tag's own destructor finds an empty list and does
    // not descend.
    for (auto& child : tag->Children.items_) pending.push_back(std::move(child));
    tag->Children.items_.clear();
  }
}

TXMLTag* TXMLTagList::Items(int index) const {
  if (index < 0 || index >= Count())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<size_t>(index)].get();
}

// ---- TXMLTag ----

void TXMLTag::SetName(const std::string& name) { name_ = LowerCase(name); }

// Parent, Column and Line keep their values, so a cleared child stays attached to its tree.
void TXMLTag::Clear() {
  name_.clear();
  Text.clear();
  Attributes.clear();
  Children.Clear();
  Kind = TXMLTagKind::Element;
}

TXMLTag* TXMLTag::AddElement(const std::string& name) {
  auto tag = std::make_unique<TXMLTag>(name);
  // Taken before ownership moves; it survives growth of the list, which relocates the owning
  // pointers and not the nodes.
  TXMLTag* raw = tag.get();
  Children.Add(std::move(tag));
  return raw;
}

std::string AttributeName(const std::string& line) {
  size_t eq = line.find('=');
  return eq == std::string::npos ? line : line.substr(0, eq);
}

std::string AttributeValueOf(const std::string& line) {
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

std::string TXMLTag::AttributeValue(const std::string& name, const std::string& def) const {
  for (const std::string& line : Attributes) {
    size_t eq = line.find('=');
    std::string_view n(line.data(), eq == std::string::npos ? line.size() : eq);
    // A line without "=" counts as found and gives an empty value, not def.
    if (SameText(n, name)) return AttributeValueOf(line);
  }
  return def;
}

namespace {

const char kHex[] = "0123456789ABCDEF";

void AppendEncoded(std::string& out, const std::string& value, char quote) {
  for (char ch : value) {
    // Plain char may be signed; without the cast, bytes from 128 up would be negative and pass the
    // c < 32 test.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || ch == '&' || (c >= 127 && c <= 191) || ch == quote) {
      out += "&#x";
      // Two digits are written even for small codes: a TAB becomes "&#x09;" and "&" becomes
      // "&#x26;".
      out += kHex[c >> 4];
      out += kHex[c & 15];
      out += ';';
    } else {
      out += ch;
    }
  }
}

void AppendAttributesText(std::string& out, const std::vector<std::string>& attributes) {
  std::string pieces;
  for (const std::string& line : attributes) {
    size_t eq = line.find('=');
    std::string name = eq == std::string::npos ? line : line.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    // A value holding both kinds of quote is wrapped in single ones and its inner ' is encoded, so
    // a"b'c is written as 'a"b&#x27;c'.
    char quote = value.find('"') != std::string::npos ? '\'' : '"';
    pieces += name;
    pieces += '=';
    pieces += quote;
    AppendEncoded(pieces, value, quote);
    pieces += quote;
    pieces += ' ';
  }
  out += Trim(pieces);
}

}  // namespace

std::string TXMLTag::AttributesText() const {
  std::string out;
  AppendAttributesText(out, Attributes);
  return out;
}

namespace {

// Writes a text or comment node; false for an element.
bool WriteLeaf(std::string& out, const TXMLTag& tag) {
  switch (tag.Kind) {
    case TXMLTagKind::Text:
      // A blank node writes nothing but still returns true, or the caller would go on to treat it
      // as an element.
      if (!IsBlank(tag.Text)) {
        out += tag.Text;
        out += "\r\n";
      }
      return true;
    case TXMLTagKind::Comment:
      if (!IsBlank(tag.Text)) {
        out += "<!--";
        out += tag.Text;
        out += "-->\r\n";
      }
      return true;
    case TXMLTagKind::Element:
      break;
  }
  return false;
}

void Indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth > 0 ? depth : 0), '\t'); }

}  // namespace

void TXMLTag::WriteXML(std::string& out, int depth) const {
  // Depth-first without recursion: an open element stays on the stack until its children
  // are written.
  struct Open {
    const TXMLTag* tag;
    int depth;
    int next;
  };
  std::vector<Open> stack;
  auto start = [&](const TXMLTag& tag, int d) {
    // A nameless element is dropped with its whole subtree, since children are reached only
    // through the stack.
    if (WriteLeaf(out, tag) || tag.name_.empty()) return;
    Indent(out, d);
    std::string head = "<" + tag.name_ + " ";
    AppendAttributesText(head, tag.Attributes);
    // Without attributes the head is "<a ", and trimming leaves "<a" for the bracket that follows.
    out += TrimRight(head);
    if (tag.Children.Count() == 0) {
      out += "/>\r\n";
      return;
    }
    out += ">\r\n";
    stack.push_back({&tag, d, 0});
  };
  start(*this, depth);
  while (!stack.empty()) {
    Open& top = stack.back();
    if (top.next < top.tag->Children.Count()) {
      // The index advances before the child starts, so the loop resumes at the next sibling once
      // that child is finished.
      const TXMLTag& child = *top.tag->Children.Items(top.next++);
      start(child, top.depth + 1);  // may grow the stack: `top` is not used after this
      continue;
    }
    Indent(out, top.depth);
    out += "</";
    out += top.tag->name_;
    out += ">\r\n";
    stack.pop_back();
  }
}

std::string TXMLTag::GetXML(int depth) const {
  std::string out;
  WriteXML(out, depth);
  return out;
}

bool TXMLTag::LoadFromFile(const std::string& fileName) {
  std::string text;
  if (!xmlfile::ReadWholeFile(fileName, text)) return false;
  Parse(text);
  return true;
}

bool TXMLTag::SaveToFile(const std::string& fileName) const {
  if (name_.empty()) return false;
  return xmlfile::RewriteFile(fileName, AsString());
}

namespace {
// Parent is left out because Add sets it; Column and Line are not carried over either.
void CopyNode(TXMLTag& dest, const TXMLTag& src) {
  dest.Kind = src.Kind;
  dest.SetName(src.Name());
  dest.Text = src.Text;
  dest.Attributes = src.Attributes;
}

// Deep copy of `src` into the empty node `dest`, without recursion.
void CopyTree(TXMLTag& dest, const TXMLTag& src) {
  CopyNode(dest, src);
  std::vector<std::pair<const TXMLTag*, TXMLTag*>> pending{{&src, &dest}};
  while (!pending.empty()) {
    // The pair is copied out, so popping it is harmless. Visiting order does not affect the
    // result, as one pass adds all children of a node in sequence.
    auto [from, to] = pending.back();
    pending.pop_back();
    for (const auto& child : from->Children) {
      auto copy = std::make_unique<TXMLTag>();
      CopyNode(*copy, *child);
      TXMLTag* raw = copy.get();
      to->Children.Add(std::move(copy));
      if (child->Children.Count() > 0) pending.push_back({child.get(), raw});
    }
  }
}

bool IsWithin(const TXMLTag* tag, const TXMLTag* root) {
  for (; tag; tag = tag->Parent)
    if (tag == root) return true;
  return false;
}
}  // namespace

void TXMLTag::Assign(const TPersistent& source) {
  if (auto* tag = dynamic_cast<const TXMLTag*>(&source)) {
    if (tag == this) return;
    if (IsWithin(tag, this)) {  // the source is part of this subtree: copy it out first
      TXMLTag copy;
      CopyTree(copy, *tag);
      // This destroys the source, so from here on only the detached copy is read.
      Clear();
      CopyTree(*this, copy);
      return;
    }
    Clear();
    CopyTree(*this, *tag);
    return;
  }
  TPersistent::Assign(source);
}

}  // namespace ky
