/*
 * Gives script statements and events their XML form. One class serves every statement kind:
 * BeforeRead derives Kind from the element name, ItemClass uses it to decide which children are
 * items, and BeforeWrite turns it back into a name.
 */
#include "model/script_classes.h"

#include <iterator>

namespace ky {

KY_XML_PROPERTIES(TkyActions) { return {}; }

const TXMLClass* TkyActions::ItemClass(const std::string& elementName) const {
  return &TkyAction::StaticClass();
}

std::string TkyActions::ItemTagName(const TXMLClass& itemClass) const { return kActionKindNames[akAction]; }

KY_XML_PROPERTIES(TkyAction) {
  return {
      KY_PROP(Expression),
      KY_PROP(InitExpression),
      KY_PROP(LoopExpression),
      KY_PROP(LoopType, kLoopTypeNames).Prefix("lt"),
      KY_PROP(IfThen).Xml("then"),
      KY_PROP(IfElse).Xml("else"),
  };
}

// Kind must already be set when children are classified, since the switch rule depends on it.
const TXMLClass* TkyAction::ItemClass(const std::string& elementName) const {
  // The branch elements are read as properties; counting them as items would misplace the
  // comments that follow them.
  if (elementName == "then" || elementName == "else") return nullptr;
  if (Kind == akSwitch && elementName != kActionKindNames[akCase]) return nullptr;
  return TkyActions::ItemClass(elementName);
}

void TkyAction::BeforeRead(const TXMLTag& tag) {
  // The reset makes an unknown element a plain action, which is then written back as "action".
  Kind = akAction;
  const std::string& name = tag.Name();  // stored lower-cased
  // The table index is the kind: "loop" sits at 3, which is akLoop. Reordering either the names or
  // the enum breaks this.
  for (std::size_t i = 0; i < std::size(kActionKindNames); ++i)
    if (name == kActionKindNames[i]) Kind = static_cast<std::uint8_t>(i);
}

void TkyAction::BeforeWrite(TXMLTag& tag) const {
  tag.SetName(Kind < std::size(kActionKindNames) ? kActionKindNames[Kind] : kActionKindNames[akAction]);
}

KY_XML_PROPERTIES(TkyEvent) {
  return {
      KY_PROP(Name),
      KY_PROP(EventID),
      KY_PROP(WhenHandle, kEventWhenHandleNames),
  };
}
KY_XML_PROPERTIES(TkyEvents) { return {ItemElement<TkyEvent>("event")}; }

}  // namespace ky
