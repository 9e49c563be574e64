/*
 * Binds the fields of components and their installation items to XML properties, and ties each
 * list class to the element name of its items. A component owns one list per kind of item,
 * published as properties of its own.
 */
#include "model/item_classes.h"

namespace ky {

KY_XML_PROPERTIES(TkyFile) {
  return {KY_PROP(Src), KY_PROP(Dst)};
}
KY_XML_PROPERTIES(TkyFiles) { return {ItemElement<TkyFile>("file")}; }

KY_XML_PROPERTIES(TkyReg) {
  // The names in kRegTypeNames give ParamType its text form, so that table and the enum must stay
  // in step.
  return {
      KY_PROP(Key),
      KY_PROP(Param),
      KY_PROP(Value),
      KY_PROP(ParamType, kRegTypeNames).Xml("type"),
  };
}
KY_XML_PROPERTIES(TkyRegistry) { return {ItemElement<TkyReg>("reg")}; }

KY_XML_PROPERTIES(TkyIni) {
  return {
      KY_PROP(IniFile).Xml("file"),
      KY_PROP(Section),
      KY_PROP(Param),
      KY_PROP(Value),
  };
}
KY_XML_PROPERTIES(TkyIniFiles) { return {ItemElement<TkyIni>("ini")}; }

KY_XML_PROPERTIES(TkyShortcut) {
  return {
      KY_PROP(Name),     KY_PROP(CmdLine), KY_PROP(Arg),    KY_PROP(WorkDir),
      KY_PROP(ShowCmd, kShowCmdNames).Prefix("sc"),
      KY_PROP(IconFile), KY_PROP(Icon),    KY_PROP(Hotkey), KY_PROP(Description),
  };
}
KY_XML_PROPERTIES(TkyShortcuts) { return {ItemElement<TkyShortcut>("shortcut")}; }

KY_XML_PROPERTIES(TkyRunApp) {
  return {
      KY_PROP(CmdLine),
      KY_PROP(Arg),
      KY_PROP(WorkDir),
      KY_PROP(ShowCmd, kShowCmdNames).Prefix("sc"),
      KY_PROP(Msg),
      KY_PROP(WhenStart, kWhenStartNames),
  };
}
KY_XML_PROPERTIES(TkyRunApps) { return {ItemElement<TkyRunApp>("runapp")}; }

void TkyComponent::SetID(const std::string& id) {
  // Name is filled once: with an empty Name, setting "core" makes both "core", and a later "base"
  // changes the ID alone.
  if (id == id_) return;
  id_ = id;
  if (Name.empty()) Name = id;
}

KY_XML_PROPERTIES(TkyComponent) {
  // ID is bound through its accessors, so a value read from XML also passes through SetID and can
  // fill an empty Name. Selected is left out on purpose of being run state, and is therefore not
  // part of the XML form.
  return {
      Prop("ID", &TkyComponent::ID, &TkyComponent::SetID),
      KY_PROP(KeyItemID),
      KY_PROP(Name),
      KY_PROP(Dst),
      KY_PROP(Package),
      KY_PROP(Size),
      KY_PROP(Files),
      KY_PROP(Registry),
      KY_PROP(IniFiles),
      KY_PROP(Shortcuts),
      KY_PROP(RunApps),
  };
}
KY_XML_PROPERTIES(TkyComponents) { return {ItemElement<TkyComponent>("component")}; }

}  // namespace ky
