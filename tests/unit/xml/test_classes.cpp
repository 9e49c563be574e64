/*
 * Publishes members of the test classes as XML properties: lists give the element name and class
 * of their items, and enum properties bring their name table and a prefix. A member without an
 * entry, such as Transient, stays out.
 */
#include "test_classes.h"

namespace ky::test {

KY_XML_PROPERTIES(TParam) { return {KY_PROP(Name), KY_PROP(Value)}; }

KY_XML_PROPERTIES(TParams) { return {ItemElement<TParam>("param")}; }

// For Label, SetLabel puts brackets around its argument, so passing GetLabel's result back turns
// [x] into [[x]].
KY_XML_PROPERTIES(TEntry) {
  return {
      KY_PROP(ID),
      KY_PROP(Name),
      KY_PROP(Condition),
      KY_PROP(Size),
      KY_PROP(Enabled),
      KY_PROP(Log),
      KY_PROP(Color, kColorNames).Prefix("cl"),
      KY_PROP(Options, kOptionNames).Prefix("op"),
      KY_PROP(Ratio),
      KY_PROP(Total),
      KY_PROP(Mode, kModeNames).Xml("kind").Prefix("mode"),
      Prop("Label", &TEntry::GetLabel, &TEntry::SetLabel),
  };
}

KY_XML_PROPERTIES(TEntries) { return {ItemElement<TEntry>("entry")}; }

KY_XML_PROPERTIES(TBox) {
  return {KY_PROP(Title), KY_PROP(Entries), KY_PROP(Params), KY_PROP(Inner), KY_PROP(Custom)};
}

}  // namespace ky::test
