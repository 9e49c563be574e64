// Components and the installation items they hold: files, registry values, INI entries,
// shortcuts and programs to run. Declarations and XML form only; installing them is the
// engine's business.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/condition.h"

namespace ky {

class TkyFile : public TkyInstallationItem {
  KY_XML_CLASS(TkyFile, TkyInstallationItem)

  std::string Src;  // source path inside the package
  std::string Dst;  // destination path
};

class TkyFiles : public TXMLObjectList {
  KY_XML_CLASS(TkyFiles, TXMLObjectList)
};

// A registry value; the attribute "type" stands for ParamType.
class TkyReg : public TkyInstallationItem {
  KY_XML_CLASS(TkyReg, TkyInstallationItem)

  std::string Key;    // registry path, e.g. "HKLM\SOFTWARE\Vendor"
  std::string Param;  // value name; empty for the default value
  std::string Value;
  TkyRegType ParamType = TkyRegType::str;
};

class TkyRegistry : public TXMLObjectList {
  KY_XML_CLASS(TkyRegistry, TXMLObjectList)
};

// An INI entry; the attribute "file" stands for IniFile.
class TkyIni : public TkyInstallationItem {
  KY_XML_CLASS(TkyIni, TkyInstallationItem)

  std::string IniFile;
  std::string Section;
  std::string Param;
  std::string Value;
};

class TkyIniFiles : public TXMLObjectList {
  KY_XML_CLASS(TkyIniFiles, TXMLObjectList)
};

class TkyShortcut : public TkyInstallationItem {
  KY_XML_CLASS(TkyShortcut, TkyInstallationItem)

  std::string Name;
  std::string CmdLine;
  std::string Arg;
  std::string WorkDir;
  TkyShowCmd ShowCmd = scNormal;
  std::string IconFile;
  std::int32_t Icon = 0;    // icon index
  std::int32_t Hotkey = 0;
  std::string Description;
};

class TkyShortcuts : public TXMLObjectList {
  KY_XML_CLASS(TkyShortcuts, TXMLObjectList)
};

class TkyRunApp : public TkyInstallationItem {
  KY_XML_CLASS(TkyRunApp, TkyInstallationItem)

  std::string CmdLine;
  std::string Arg;
  std::string WorkDir;
  TkyShowCmd ShowCmd = scNormal;
  std::string Msg;
  TkyWhenStart WhenStart = TkyWhenStart::after_install;
};

class TkyRunApps : public TXMLObjectList {
  KY_XML_CLASS(TkyRunApps, TXMLObjectList)
};

// A component: its items and the package that carries its data. In the main database's
// Components list a full definition; in a feature's Components list a reference (ID only).
class TkyComponent : public TkyConditionObject {
  KY_XML_CLASS(TkyComponent, TkyConditionObject)

  const std::string& ID() const { return id_; }
  // A different ID also becomes the Name while the Name is empty.
  void SetID(const std::string& id);

  std::string KeyItemID;  // ID of the component's key item
  std::string Name;
  std::string Dst;        // destination folder
  std::string Package;    // FileName of the package that carries the data
  std::int32_t Size = 0;
  bool Selected = false;  // unpublished: marked for installation in this run

  std::unique_ptr<TkyFiles> Files;
  std::unique_ptr<TkyRegistry> Registry;
  std::unique_ptr<TkyIniFiles> IniFiles;
  std::unique_ptr<TkyShortcuts> Shortcuts;
  std::unique_ptr<TkyRunApps> RunApps;

private:
  std::string id_;
};

class TkyComponents : public TXMLObjectList {
  KY_XML_CLASS(TkyComponents, TXMLObjectList)

  TkyComponent* Item(int index) const { return ItemAs<TkyComponent>(index); }
  TkyComponent* FindComponent(const std::string& id) const { return dynamic_cast<TkyComponent*>(FindByID(id)); }
};

}  // namespace ky
