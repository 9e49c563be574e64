/*
 * Merges a class's property table with its parent's once, in the constructor; lookup and creation
 * then only read the result. The lists and the name index point into own_ of this class and its
 * ancestors. Ancestors must therefore outlive it, and own_ must stay unchanged.
 */
#include "xml/property.h"

#include <algorithm>

#include "xml/object.h"
#include "xml/text.h"

namespace ky {

TXMLClass::TXMLClass(const char* name, const TXMLClass* parent, Factory factory, Declare declare)
    : name_(name), parent_(parent), factory_(factory), own_(declare ? declare() : std::vector<TXMLProp>{}) {
  // The base's entries first, then this class's; an entry replaces a base entry of the same
  // name (item elements are keyed by element name).
  std::vector<const TXMLProp*> props, items;
  if (parent_) {
    for (const TXMLProp* p : parent_->simple_) props.push_back(p);
    for (const TXMLProp* p : parent_->objects_) props.push_back(p);
    items = parent_->items_;
  }
  auto replace = [](std::vector<const TXMLProp*>& list, const TXMLProp* entry) {
    for (auto& p : list)
      if (xmltext::SameText(p->Name, entry->Name)) {
        p = entry;
        return;
      }
    list.push_back(entry);
  };
  // Items merge separately, so an item element never replaces a property of the same name.
  for (const TXMLProp& p : own_) replace(p.Kind == TXMLPropKind::Items ? items : props, &p);
  std::stable_sort(props.begin(), props.end(), [](const TXMLProp* a, const TXMLProp* b) {
    return xmltext::CompareText(a->Name, b->Name) < 0;
  });
  // Splitting after the merge lets an override change kind: a base string redeclared as an object
  // leaves simple_.
  for (const TXMLProp* p : props) {
    (p->IsSimple() ? simple_ : objects_).push_back(p);
    byName_[xmltext::LowerCase(p->Name)] = p;
  }
  items_ = std::move(items);
}

bool TXMLClass::InheritsFrom(const TXMLClass& other) const {
  for (const TXMLClass* c = this; c; c = c->parent_)
    if (c == &other) return true;
  return false;
}

std::unique_ptr<TXMLObject> TXMLClass::Create(TXMLObject* owner) const {
  std::unique_ptr<TXMLObject> obj(factory_(owner));
  // Must follow construction: a virtual call inside a base constructor would miss derived
  // overrides.
  obj->CreateSubLists();
  return obj;
}

// Item elements are not indexed here, so their names alone give null.
const TXMLProp* TXMLClass::FindProp(std::string_view name) const {
  if (byName_.empty()) return nullptr;
  auto it = byName_.find(xmltext::LowerCase(name));
  return it == byName_.end() ? nullptr : it->second;
}

}  // namespace ky
