/*
 * Converts objects to and from XML tags by walking the property table of the object's class.
 * Reading runs from Assign to ReadFromTag, which resets the object unless Merging is set and then
 * takes attributes, child elements and comments. Writing runs from AssignTo, which emits
 * attributes, leading comments and then elements, each followed by its own comments. Simple values
 * pass through SetPropText and PropText as text, while nested objects recurse through the same
 * virtual methods. The file and string functions wrap all this in a root tag.
 */
#include "xml/object.h"

#include <cmath>

#include "xml/object_list.h"
#include "xml/text.h"

namespace ky {

using namespace xmltext;

namespace {

// Only the length of the prefix counts; its letters are not compared. The length is limited to the
// size of the name because substr throws when the start lies past the end.
std::string StripPrefix(const char* name, size_t prefixLength) {
  std::string_view s(name);
  return std::string(s.substr(prefixLength < s.size() ? prefixLength : s.size()));
}

int EnumOrdinal(const TXMLEnumNames& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], name)) return static_cast<int>(i);
  return -1;
}

// An empty result tells WriteAttribute to leave the attribute out. It also stands for a missing
// getter and for an enum ordinal that has no name in the table.
std::string PropText(const TXMLObject& obj, const TXMLProp& p, const std::string& prefix) {
  switch (p.Kind) {
    case TXMLPropKind::String:
      return p.GetString ? p.GetString(obj) : std::string();
    case TXMLPropKind::Integer:
      return p.GetInt ? std::to_string(p.GetInt(obj)) : std::string();
    case TXMLPropKind::Boolean:
      return p.GetInt ? (p.GetInt(obj) ? "1" : "0") : std::string();
    case TXMLPropKind::Enum: {
      if (!p.GetInt) return {};
      std::int64_t v = p.GetInt(obj);
      if (v < 0 || static_cast<size_t>(v) >= p.EnumNames.size()) return {};
      return StripPrefix(p.EnumNames[static_cast<size_t>(v)], prefix.size());
    }
    case TXMLPropKind::Set: {
      if (!p.GetInt) return {};
      std::uint32_t bits = static_cast<std::uint32_t>(p.GetInt(obj));
      std::string out;
      // Bit i stands for name i, and 32 bits are all there are. With the names saA, saB, saC and a
      // prefix of two letters, the bits 5 (binary 101) give "A,C".
      for (size_t i = 0; i < p.EnumNames.size() && i < 32; ++i) {
        if (!((bits >> i) & 1u)) continue;
        if (!out.empty()) out += ',';
        out += StripPrefix(p.EnumNames[i], prefix.size());
      }
      return out;
    }
    case TXMLPropKind::Float:
      return p.GetFloat ? FloatToStr(p.GetFloat(obj)) : std::string();
    case TXMLPropKind::Comp:
      return p.GetInt ? FloatToStr(static_cast<double>(p.GetInt(obj))) : std::string();
    default:
      return {};
  }
}

// Text that cannot be interpreted raises no error here but falls back to a neutral value: 0 for
// numbers, ordinal 0 for an enum, and no bit for an unknown name in a set. ClearProperties relies
// on this when it passes the empty string.
void SetPropText(TXMLObject& obj, const TXMLProp& p, const std::string& value, const std::string& prefix) {
  switch (p.Kind) {
    case TXMLPropKind::String:
      if (p.SetString) p.SetString(obj, value);
      break;
    case TXMLPropKind::Integer:
      if (p.SetInt) p.SetInt(obj, StrToInt32Def(value, 0));
      break;
    case TXMLPropKind::Boolean:
      // A text is true exactly when its first character is "1".
      if (p.SetInt) p.SetInt(obj, !value.empty() && value[0] == '1');
      break;
    case TXMLPropKind::Enum:
      if (p.SetInt) {
        int ord = EnumOrdinal(p.EnumNames, prefix + value);
        p.SetInt(obj, ord < 0 ? 0 : ord);
      }
      break;
    case TXMLPropKind::Set:
      if (p.SetInt) {
        std::uint32_t bits = 0;
        size_t start = 0;
        // For "a,,b" the start runs through 0, 2, 3 and 5: the empty piece at 2 is skipped, and
        // the last piece, ended by the size of the text, moves the start past it and stops the
        // loop.
        while (start <= value.size()) {
          size_t comma = value.find(',', start);
          if (comma == std::string::npos) comma = value.size();
          if (comma > start) {
            int ord = EnumOrdinal(p.EnumNames, prefix + Trim(std::string_view(value).substr(start, comma - start)));
            if (ord >= 0 && ord < 32) bits |= 1u << ord;
          }
          start = comma + 1;
        }
        p.SetInt(obj, bits);
      }
      break;
    case TXMLPropKind::Float:
      if (p.SetFloat) {
        double v = 0;
        if (!TryStrToFloat(value, v)) v = 0;
        p.SetFloat(obj, v);
      }
      break;
    case TXMLPropKind::Comp:
      if (p.SetInt) {
        // The limit of 9.2e18 lies below 2^63 (about 9.223e18), so the cast to 64 bits cannot
        // overflow, and a NaN fails the comparison and leaves 0. A half goes to the even neighbour
        // in the default rounding mode: 2.5 becomes 2.
        double v = 0;
        std::int64_t whole = 0;
        // Whole numbers held as floats: rounded to the nearest; out of range counts as invalid.
        if (TryStrToFloat(value, v) && std::fabs(v) < 9.2e18) whole = static_cast<std::int64_t>(std::nearbyint(v));
        p.SetInt(obj, whole);
      }
      break;
    default:
      break;
  }
}

bool RootFits(const TXMLTag& tag, const std::string& rootName) {
  return tag.Kind == TXMLTagKind::Element && !tag.Name().empty() &&
         (rootName.empty() || SameText(rootName, tag.Name()));
}

// Sets Merging for the lifetime of the guard and clears it again, also on an exception.
struct MergingScope {
  TXMLObject& obj;
  explicit MergingScope(TXMLObject& o) : obj(o) { obj.Merging = true; }
  ~MergingScope() { obj.Merging = false; }
};

}  // namespace

// ---- class description ----

const TXMLClass& TXMLObject::StaticClass() {
  // Built on first use and kept until the program ends, so there is one descriptor per class and
  // its address can identify the class.
  static const TXMLClass cls("TXMLObject", nullptr, &TXMLObject::XmlNew, &TXMLObject::DeclareProperties);
  return cls;
}

std::unique_ptr<TXMLObject> TXMLObject::Create(TXMLObject* owner) {
  std::unique_ptr<TXMLObject> obj(new TXMLObject(owner));
  // Called here and not in the constructor, because a virtual call made while the base class is
  // being constructed would not reach the overrides of a derived class.
  obj->CreateSubLists();
  return obj;
}

// ---- properties by name ----

void TXMLObject::SetPropAsString(const std::string& propName, const std::string& value, const std::string& prefix) {
  if (const TXMLProp* p = FindProp(propName)) SetPropText(*this, *p, value, prefix);
}

std::string TXMLObject::GetPropAsString(const std::string& propName, const std::string& prefix) const {
  const TXMLProp* p = FindProp(propName);
  return p ? PropText(*this, *p, prefix) : std::string();
}

// Simple properties are searched before object-typed ones, and the first match wins. A name
// without a table entry comes back unchanged and may still be a property name, which the caller
// finds out through FindProp. This default treats attributes and elements alike.
std::string TXMLObject::XMLNameToProp(const std::string& name, bool isElement) const {
  const TXMLClass& cls = ClassType();
  for (const auto* list : {&cls.SimpleProps(), &cls.ObjectProps()})
    for (const TXMLProp* p : *list)
      if (!p->XmlName.empty() && SameText(p->XmlName, name)) return p->Name;
  return name;
}

std::string TXMLObject::PropToXMLName(const std::string& propName, bool isElement) const {
  const TXMLProp* p = FindProp(propName);
  return p && !p->XmlName.empty() ? p->XmlName : propName;
}

std::string TXMLObject::EnumPrefix(const std::string& propName) const {
  const TXMLProp* p = FindProp(propName);
  return p ? p->EnumPrefix : std::string();
}

// ---- reading ----

void TXMLObject::Assign(const TPersistent& source) {
  if (auto* tag = dynamic_cast<const TXMLTag*>(&source)) {
    ReadFromTag(*tag);
  } else if (auto* obj = dynamic_cast<const TXMLObject*>(&source)) {
    // The source is written to a temporary tag and read back, so only what its XML form carries is
    // copied.
    TXMLTag tag;
    obj->AssignTo(tag);
    ReadFromTag(tag);
  } else {
    TPersistent::Assign(source);
  }
}

void TXMLObject::ReadFromTag(const TXMLTag& tag) {
  Column = tag.Column;
  Line = tag.Line;
  // When merging, the old values stay unless the tag mentions them.
  if (!Merging) {
    // A fresh read replaces the comments too, so reading twice does not repeat them.
    Comments.clear();
    ClearProperties();
    // ClearProperties has just destroyed the lists as well; they are made anew so that a list the
    // tag does not mention is empty and not null.
    CreateSubLists();
  }
  for (const std::string& line : tag.Attributes) ReadAttribute(line);
  for (const auto& child : tag.Children)
    if (child->Kind == TXMLTagKind::Element) ReadElement(*child);
  ReadComments(tag);
}

void TXMLObject::MergeFrom(const TXMLTag& tag) {
  // Assign ends in ReadFromTag, which looks at this flag. The flag belongs to this one object, so
  // ReadElement calls MergeFrom on nested objects to set theirs.
  MergingScope scope(*this);
  Assign(tag);
}

void TXMLObject::ReadAttribute(const std::string& line) {
  std::string name = LowerCase(AttributeName(line));
  std::string prop = XMLNameToProp(name, false);
  // The prefix is asked for under the lower-case property name, as WriteAttributes does, so an
  // override of EnumPrefix sees the same spelling in both directions.
  SetPropAsString(prop, AttributeValueOf(line), EnumPrefix(LowerCase(prop)));
}

// False means that the element was not taken, either because no object-typed property has its name
// or because the value refused it. TXMLObjectList::ReadElement then tries the element as an item.
bool TXMLObject::ReadElement(const TXMLTag& tag) {
  const TXMLProp* p = FindProp(XMLNameToProp(tag.Name(), true));
  if (!p || !p->IsObjectTyped()) return false;
  if (p->Kind == TXMLPropKind::Tag) {
    TXMLTag* value = p->GetTag(*this);
    if (!value) {
      auto fresh = std::make_unique<TXMLTag>();
      value = fresh.get();
      p->SetTag(*this, std::move(fresh));
    }
    value->Assign(tag);
    return true;
  }
  TXMLObject* value = p->GetObject(*this);
  bool created = false;
  if (!value) {
    auto fresh = p->Class().Create(this);
    // Ownership moves to the property on the next line, but the value is still used below, so the
    // setter has to keep the very instance it is given.
    value = fresh.get();
    p->SetObject(*this, std::move(fresh));
    created = true;
  }
  if (!value->CanRead(tag)) {
    // Only a value made for this element is removed again; one that was there before stays as it
    // was.
    if (created) p->SetObject(*this, nullptr);
    return false;
  }
  value->BeforeRead(tag);
  // Without merging, a second element of the same name replaces what the first one set, because
  // Assign resets the value; when merging, both contribute.
  if (Merging)
    value->MergeFrom(tag);
  else
    value->Assign(tag);
  return true;
}

void TXMLObject::ReadComments(const TXMLTag& tag) {
  // Stays empty until the first element, so a comment in front of all elements is recorded as
  // "=text". AssignTo asks for that empty key before it writes the elements.
  std::string key;
  for (const auto& child : tag.Children) {
    if (child->Kind == TXMLTagKind::Element)
      key = XMLNameToProp(child->Name(), true);
    else if (child->Kind == TXMLTagKind::Comment)
      Comments.push_back(key + "=" + child->Text);
  }
}

// ---- writing ----

void TXMLObject::AssignTo(TPersistent& dest) const {
  auto* tag = dynamic_cast<TXMLTag*>(&dest);
  if (!tag) {
    TPersistent::AssignTo(dest);
    return;
  }
  tag->Kind = TXMLTagKind::Element;
  WriteAttributes(*tag);
  WriteComments(*tag, std::string());
  WriteElements(*tag);
}

void TXMLObject::WriteAttributes(TXMLTag& tag) const {
  const auto& props = ClassType().SimpleProps();
  if (props.empty()) return;
  // One fresh instance serves the whole loop as the source of the default values.
  std::unique_ptr<TXMLObject> defaults = ClassType().Create(nullptr);
  for (const TXMLProp* p : props) WriteAttribute(LowerCase(p->Name), tag, defaults.get());
}

void TXMLObject::WriteAttribute(const std::string& propName, TXMLTag& tag, const TXMLObject* defaults) const {
  const TXMLProp* p = FindProp(propName);
  if (!p || !p->IsSimple()) return;
  std::string prefix = EnumPrefix(propName);
  std::string text = PropText(*this, *p, prefix);
  if (text.empty()) return;
  // Both texts are made with the same prefix, so this compares the values in the form they have
  // before lower-casing.
  if (p->IsCompared() && defaults && text == defaults->GetPropAsString(propName, prefix)) return;
  // This has to follow the comparison, since the default text keeps the letter case of the table.
  // Reading finds the names again because EnumOrdinal ignores case.
  if (p->Kind == TXMLPropKind::Enum || p->Kind == TXMLPropKind::Set) text = LowerCase(text);
  tag.Attributes.push_back(LowerCase(PropToXMLName(propName, false)) + "=" + text);
}

void TXMLObject::WriteElements(TXMLTag& tag) const {
  for (const TXMLProp* p : ClassType().ObjectProps()) {
    if (p->Kind == TXMLPropKind::Tag) {
      TXMLTag* value = p->GetTag(*this);
      if (!value) continue;
      // The tree owns its children, so it gets a copy and the property keeps its own tag.
      auto copy = std::make_unique<TXMLTag>();
      copy->Assign(*value);
      tag.Children.Add(std::move(copy));
      WriteComments(tag, p->Name);
      continue;
    }
    TXMLObject* value = p->GetObject(*this);
    if (!value) continue;
    // An empty list is still written when it holds comments, which would otherwise be lost.
    if (auto* list = dynamic_cast<const TXMLObjectList*>(value); list && list->Count() == 0 && list->Comments.empty())
      continue;
    auto child = std::make_unique<TXMLTag>(PropToXMLName(LowerCase(p->Name), true));
    // A value that declines to be written takes the comments recorded after it along.
    if (!value->CanWrite(*child)) continue;
    value->BeforeWrite(*child);
    value->AssignTo(*child);
    tag.Children.Add(std::move(child));
    WriteComments(tag, p->Name);
  }
}

void TXMLObject::WriteComments(TXMLTag& tag, const std::string& key) const {
  for (const std::string& line : Comments) {
    // Only the first "=" separates key and text, so "Items=a=b" yields the comment "a=b"; a line
    // without one is all key and gives an empty comment.
    size_t eq = line.find('=');
    std::string_view k(line.data(), eq == std::string::npos ? line.size() : eq);
    if (!SameText(k, key)) continue;
    auto comment = std::make_unique<TXMLTag>();
    comment->Kind = TXMLTagKind::Comment;
    comment->Text = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    tag.Children.Add(std::move(comment));
  }
}

// ---- state ----

void TXMLObject::ClearProperties() {
  const TXMLClass& cls = ClassType();
  // Each simple property goes through its setter with empty text, so side effects of the setters
  // happen here too.
  for (const TXMLProp* p : cls.SimpleProps()) SetPropText(*this, *p, std::string(), std::string());
  for (const TXMLProp* p : cls.ObjectProps()) {
    if (p->Kind == TXMLPropKind::Tag)
      p->SetTag(*this, nullptr);
    else
      p->SetObject(*this, nullptr);
  }
}

void TXMLObject::CreateSubLists() {
  const TXMLClass& listClass = TXMLObjectList::StaticClass();
  for (const TXMLProp* p : ClassType().ObjectProps()) {
    // The kind is tested first because tag properties are read through GetTag. A value that
    // already exists is kept, so repeated calls change nothing.
    if (p->Kind != TXMLPropKind::Object || p->GetObject(*this)) continue;
    const TXMLClass& cls = p->Class();
    if (cls.InheritsFrom(listClass)) p->SetObject(*this, cls.Create(this));
  }
}

void TXMLObject::Reset() {
  ClearProperties();
  CreateSubLists();
}

// ---- files and strings ----

bool TXMLObject::LoadFromFile(const std::string& fileName, const std::string& rootName) {
  TXMLTag tag(rootName);
  // The file is parsed into a separate tag, so the object is untouched when this returns false or
  // the parser throws.
  if (!tag.LoadFromFile(fileName) || !RootFits(tag, rootName)) return false;
  Assign(tag);
  return true;
}

bool TXMLObject::SaveToFile(const std::string& fileName, const std::string& rootName) const {
  if (rootName.empty()) return false;
  TXMLTag tag(rootName);
  AssignTo(tag);
  return tag.SaveToFile(fileName);
}

void TXMLObject::LoadFromString(const std::string& text, const std::string& rootName) {
  TXMLTag tag;
  tag.Parse(text);
  // A root that does not fit is passed over without notice, and the object keeps its contents.
  if (RootFits(tag, rootName)) Assign(tag);
}

std::string TXMLObject::SaveToString(const std::string& rootName) const {
  TXMLTag tag(rootName);
  AssignTo(tag);
  return tag.AsString();
}

}  // namespace ky
