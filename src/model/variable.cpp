/*
 * Finds variables by name and gives the main database its two event variables: CreateSubLists
 * makes them as presets, and ReadElement drops a preset once a document brings its own entry.
 */
#include "model/variable.h"

#include <algorithm>

#include "model/database.h"
#include "xml/text.h"

namespace ky {

KY_XML_PROPERTIES(TkyVariable) {
  return {
      KY_PROP(Name),       KY_PROP(Value),    KY_PROP(DefValue), KY_PROP(RegKey),
      KY_PROP(RegParam),   KY_PROP(IniFile),  KY_PROP(IniSection), KY_PROP(IniParam),
      KY_PROP(VarType, kVarTypeNames).Xml("type").Prefix("vt"),
  };
}

KY_XML_PROPERTIES(TkyVariables) { return {ItemElement<TkyVariable>("var")}; }

TkyVariable* TkyVariables::FindByName(const std::string& name) const {
  for (const auto& item : items_) {
    auto* v = static_cast<TkyVariable*>(item.get());
    // The condition is tested last; where it fails, a later variable of the same name can answer.
    if (v->VarType != vtEnvVar && xmltext::SameText(v->Name, name) && CheckCondition(*v)) return v;
  }
  return nullptr;
}

void TkyVariables::CreateSubLists() {
  TXMLParamList::CreateSubLists();
  if (!dynamic_cast<TkyMainDatabase*>(Owner)) return;
  for (const char* name : {"EventParams", "EventResult"}) {
    // Asked before SetParam, so only an entry missing until now becomes Preset and thus
    // replaceable.
    bool present = std::any_of(items_.begin(), items_.end(), [&](const auto& item) {
      return xmltext::SameText(static_cast<TkyVariable*>(item.get())->Name, name);
    });
    auto* param = static_cast<TkyVariable*>(SetParam(name, 0));
    if (!present) param->Preset = true;
  }
}

bool TkyVariables::ReadElement(const TXMLTag& tag) {
  const int before = Count();
  if (!TXMLParamList::ReadElement(tag)) return false;
  if (Count() != before + 1) return true;
  const auto* read = static_cast<const TkyVariable*>(Last());
  // The entry just read sits at index `before`, outside this search, so it cannot match itself.
  for (int i = 0; i < before; ++i) {
    auto* v = Item(i);
    if (v && v->Preset && xmltext::SameText(v->Name, read->Name)) {
      Delete(i);
      break;
    }
  }
  return true;
}

}  // namespace ky
