/*
 * Holds an ordered list of owned items and maps them to child elements of one tag. Reading offers
 * an element to the inherited properties first and then to the item classes, and writing likewise
 * puts properties before items. Comments are tied to items by position through "#n" keys in the
 * inherited Comments, so Insert and Delete renumber those keys after changing the list.
 */
#include "xml/object_list.h"

#include <algorithm>

#include "xml/text.h"

namespace ky {

using namespace xmltext;

KY_XML_PROPERTIES(TXMLObjectList) { return {}; }
KY_XML_PROPERTIES(TXMLParamList) { return {}; }

// The limit is exclusive. Insert passes Count() + 1, which makes an index equal to Count() valid
// there and appends.
void TXMLObjectList::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

TXMLObject* TXMLObjectList::Items(int index) const {
  CheckIndex(index, Count());
  return items_[static_cast<size_t>(index)].get();
}

const TXMLClass* TXMLObjectList::ItemClass(const std::string& elementName) const {
  for (const TXMLProp* p : ClassType().ItemElements())
    if (p->Name == elementName) return &p->Class();
  return nullptr;
}

// Classes are compared by the address of their descriptor, so an item of a subclass without its
// own entry gets an empty name, and WriteElements leaves it out.
std::string TXMLObjectList::ItemTagName(const TXMLClass& itemClass) const {
  for (const TXMLProp* p : ClassType().ItemElements())
    if (&p->Class() == &itemClass) return p->Name;
  return {};
}

int TXMLObjectList::Add(std::unique_ptr<TXMLObject> item) {
  // Refusing null here and in Insert lets sorting, searching and writing dereference the items
  // without a check.
  if (!item) throw Exception("Cannot add an empty item to a " + ClassName());
  item->Owner = this;
  items_.push_back(std::move(item));
  return Count() - 1;
}

// Rewrites every comment key "#N" with N >= from as "#(N + delta)".
void TXMLObjectList::ShiftItemComments(int from, int delta) {
  for (std::string& line : Comments) {
    if (line.empty() || line[0] != '#') continue;
    size_t eq = line.find('=');
    // The view starts after the "#" and ends before the "=": in "#12=x" the "=" is at 3, so 2
    // characters are taken, "12".
    std::string_view number = std::string_view(line).substr(1, (eq == std::string::npos ? line.size() : eq) - 1);
    std::int32_t n;
    if (!TryStrToInt32(number, n) || n < from) continue;
    // The sum is formed in 64 bits, so it cannot overflow at the ends of the 32-bit range.
    line = "#" + std::to_string(static_cast<std::int64_t>(n) + delta) +
           (eq == std::string::npos ? std::string() : line.substr(eq));
  }
}

void TXMLObjectList::Delete(int index) {
  CheckIndex(index, Count());
  items_.erase(items_.begin() + index);
  // The items behind the gap have moved down by one, so a comment kept under "#3" becomes "#2"
  // after Delete(2).
  ShiftItemComments(index, -1);
}

void TXMLObjectList::Exchange(int index1, int index2) {
  CheckIndex(index1, Count());
  CheckIndex(index2, Count());
  std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
}

int TXMLObjectList::IndexOf(const TXMLObject* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<int>(i);
  return -1;
}

void TXMLObjectList::Insert(int index, std::unique_ptr<TXMLObject> item) {
  CheckIndex(index, Count() + 1);
  if (!item) throw Exception("Cannot add an empty item to a " + ClassName());
  item->Owner = this;
  items_.insert(items_.begin() + index, std::move(item));
  // The items from this index on have moved up by one: after Insert at 1, "#1" becomes "#2" while
  // "#0" stays.
  ShiftItemComments(index, +1);
}

void TXMLObjectList::Move(int from, int to) {
  CheckIndex(from, Count());
  CheckIndex(to, Count());
  if (from == to) return;
  std::unique_ptr<TXMLObject> item = std::move(items_[static_cast<size_t>(from)]);
  items_.erase(items_.begin() + from);
  // The target index counts in the list without the item, so it is also the final position:
  // Move(0, 2) turns a b c d into b c a d.
  items_.insert(items_.begin() + to, std::move(item));
}

void TXMLObjectList::Sort(const std::function<int(const TXMLObject&, const TXMLObject&)>& compare) {
  std::stable_sort(items_.begin(), items_.end(),
                   [&](const auto& a, const auto& b) { return compare(*a, *b) < 0; });
}

void TXMLObjectList::Clear() { items_.clear(); }

int TXMLObjectList::Remove(const TXMLObject* item) {
  int index = IndexOf(item);
  // Delete destroys the item, so the caller's pointer is invalid after a successful removal.
  if (index >= 0) Delete(index);
  return index;
}

TXMLObject* TXMLObjectList::FindByProp(const std::string& propName, const std::string& value, bool caseSensitive) const {
  std::int32_t number = 0;
  const bool isNumber = TryStrToInt32(value, number);
  for (const auto& item : items_) {
    // Items may be of different classes, so the property is looked up for each one, and an item
    // without it is skipped.
    const TXMLProp* p = item->FindProp(propName);
    if (!p) continue;
    if (p->Kind == TXMLPropKind::Integer) {
      if (isNumber && p->GetInt && p->GetInt(*item) == number) return item.get();
    } else if (p->Kind == TXMLPropKind::String && p->GetString) {
      std::string s = p->GetString(*item);
      if (caseSensitive ? s == value : SameText(s, value)) return item.get();
    }
  }
  return nullptr;
}

bool TXMLObjectList::ReadElement(const TXMLTag& tag) {
  // A name that is both a property and an item element therefore goes to the property.
  if (TXMLObject::ReadElement(tag)) return true;
  const TXMLClass* cls = ItemClass(tag.Name());
  if (!cls) return false;
  std::unique_ptr<TXMLObject> item = cls->Create(this);
  // The new item is still held only by the local pointer, so a refusal destroys it and the list
  // stays unchanged.
  if (!item->CanRead(tag)) return false;
  item->BeforeRead(tag);
  if (Merging)
    item->MergeFrom(tag);
  else
    item->Assign(tag);
  Add(std::move(item));
  return true;
}

void TXMLObjectList::ReadComments(const TXMLTag& tag) {
  // Item elements are counted from 0, so a comment after the second one gets the key "#1". Other
  // elements do not advance the count.
  int item = -1;
  std::string key;
  for (const auto& child : tag.Children) {
    if (child->Kind == TXMLTagKind::Element) {
      if (ItemClass(child->Name()))
        key = "#" + std::to_string(++item);
      else
        key = XMLNameToProp(child->Name(), true);
    } else if (child->Kind == TXMLTagKind::Comment) {
      Comments.push_back(key + "=" + child->Text);
    }
  }
}

void TXMLObjectList::WriteElements(TXMLTag& tag) const {
  TXMLObject::WriteElements(tag);
  for (size_t i = 0; i < items_.size(); ++i) {
    const TXMLObject& item = *items_[i];
    std::string name = ItemTagName(item.ClassType());
    if (name.empty()) continue;
    auto child = std::make_unique<TXMLTag>(name);
    if (!item.CanWrite(*child)) continue;
    item.BeforeWrite(*child);
    item.AssignTo(*child);
    tag.Children.Add(std::move(child));
    // The key uses the list index, not the number of elements written, so items skipped above do
    // not shift the comments of later ones.
    WriteComments(tag, "#" + std::to_string(i));
  }
}

void TXMLObjectList::ClearProperties() {
  // ReadFromTag reaches this on a fresh read but not when merging, which is why merged items are
  // appended to the old ones.
  items_.clear();
  TXMLObject::ClearProperties();
}

// ---- TXMLParamList ----

TXMLObject* TXMLParamList::SetParam(const std::string& name, const std::string& value) {
  TXMLObject* param = nullptr;
  for (const auto& item : items_)
    if (SameText(item->GetPropAsString("Name"), name)) {
      param = item.get();
      break;
    }
  if (!param) {
    // The class has to declare "Name" and "Value", since SetPropAsString ignores unknown
    // properties and the search above could not find the item again.
    std::unique_ptr<TXMLObject> fresh = ParamClass().Create(this);
    param = fresh.get();
    Add(std::move(fresh));
  }
  param->SetPropAsString("Name", name);
  param->SetPropAsString("Value", value);
  return param;
}

TXMLObject* TXMLParamList::SetParam(const std::string& name, std::int32_t value) {
  return SetParam(name, std::to_string(value));
}

}  // namespace ky
