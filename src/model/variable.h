// Variables: plain values, registry and INI values read live, and environment-variable
// instructions (never found by name). The attribute "type" stands for VarType (prefix "vt");
// transient variables are never written.
#pragma once

#include <functional>
#include <string>

#include "model/condition.h"

namespace ky {

// The source of a run-time fact that costs to find out (the screen's facts load the display
// driver): asked when a variable holding it is read, on the thread that reads it. It answers
// the same text every time and may be asked by several threads at once.
using TkyValueSource = std::function<std::string()>;

class TkyVariable : public TkyInstallationItem {
  KY_XML_CLASS(TkyVariable, TkyInstallationItem)

  std::string Name;
  std::string Value;
  std::string DefValue;    // vtReg / vtIni: the value when the backing store has none
  std::string RegKey;      // vtReg: registry path (substituted before reading)
  std::string RegParam;    // vtReg: value name (substituted)
  std::string IniFile;     // vtIni: file, section and entry (each substituted)
  std::string IniSection;
  std::string IniParam;
  TkyVarType VarType = vtNormal;

  bool Transient = false;  // unpublished: set for run-time facts that are never saved
  // Unpublished: created by the list itself (EventParams, EventResult) and neither read
  // from a document nor set since; an entry of the same name read later replaces it.
  bool Preset = false;
  // Unpublished: when set, the variable's value is what it answers (Value is not used);
  // storing a value drops it. Only transient variables have one (they are never written).
  TkyValueSource Source;

  bool CanWrite(const TXMLTag& tag) const override { return !Transient; }
};

class TkyVariables : public TXMLParamList {
  KY_XML_CLASS(TkyVariables, TXMLParamList)

  TkyVariable* Item(int index) const { return ItemAs<TkyVariable>(index); }

  // The first variable that is not an environment instruction, whose Name equals `name`
  // (ignoring case) and whose condition holds; none otherwise.
  TkyVariable* FindByName(const std::string& name) const override;
  const TXMLClass& ParamClass() const override { return TkyVariable::StaticClass(); }
  // The global variables (owner: the main database) always hold "EventParams" and
  // "EventResult", created with the value "0".
  void CreateSubLists() override;
  // A saved database carries EventParams and EventResult too: a read entry replaces the
  // one created by CreateSubLists instead of doubling it.
  bool ReadElement(const TXMLTag& tag) override;
};

}  // namespace ky
