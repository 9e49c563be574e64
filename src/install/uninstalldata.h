// The uninstall data: what an earlier installation left, read back from its install log as a
// tree of features, components and uninstall records, plus the environment variables it set.
// Each record knows how to remove its item (RemoveItem) and how to delete its entry from the
// install log (Unlog, not in an uninstallation). The tree is saved as XML (root
// "uninstalldata") when a maintenance run is suspended for a restart.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "install/installlog.h"
#include "model/database.h"
#include "sys/stringlist.h"
#include "xml/object_list.h"

namespace ky {

class TUninstallPass;

class TUninstallAction : public TXMLObject {
  KY_XML_CLASS(TUninstallAction, TXMLObject)

  std::string CmpID;
  std::int32_t RemoveOrder = 0;  // position in the removal order of its component
  bool Uninstalled = false;      // removed already

  void CreateSubLists() override;
  // Deletes the record's entry from the install log (not in an uninstallation).
  virtual void Unlog(TUninstallPass& pass);
  // Removes the item; false stops the component.
  virtual bool RemoveItem(TUninstallPass& pass) { return true; }

protected:
  // The default order of the class (set at creation and reset).
  virtual std::int32_t DefaultOrder() const { return 0; }
  // The log section and key of the record (empty section: none).
  virtual TLogSection Kind() const { return TLogSection::CopyFiles; }
  virtual std::string LogKey() const { return std::string(); }
};

// A program recorded to run before ("PreRunApp") or after ("RunApp") the removal.
class TUninstallRunApp : public TUninstallAction {
  KY_XML_CLASS(TUninstallRunApp, TUninstallAction)

  std::string FileName;  // the whole log key
  std::string Section;   // "PreRunApp" or "RunApp"

  bool RemoveItem(TUninstallPass& pass) override;

protected:
  TLogSection Kind() const override;
  std::string LogKey() const override { return FileName; }
};

class TUninstallShortcut : public TUninstallAction {
  KY_XML_CLASS(TUninstallShortcut, TUninstallAction)

  std::string LinkFile;

  bool RemoveItem(TUninstallPass& pass) override;

protected:
  std::int32_t DefaultOrder() const override { return 1000; }
  TLogSection Kind() const override { return TLogSection::Shortcuts; }
  std::string LogKey() const override { return LinkFile; }
};

class TUninstallIni : public TUninstallAction {
  KY_XML_CLASS(TUninstallIni, TUninstallAction)

  std::string IniFile, Section, Param, OldValue;

  bool RemoveItem(TUninstallPass& pass) override;

protected:
  std::int32_t DefaultOrder() const override { return 1500; }
  TLogSection Kind() const override { return TLogSection::AddIni; }
  std::string LogKey() const override { return IniLogKey(IniFile, Section, Param); }
};

class TUninstallReg : public TUninstallAction {
  KY_XML_CLASS(TUninstallReg, TUninstallAction)

  std::string Key, Param, Value;
  std::uint32_t ValueType = 0;  // not stored: the type read just before the removal

  bool RemoveItem(TUninstallPass& pass) override;

protected:
  std::int32_t DefaultOrder() const override { return 2000; }
  TLogSection Kind() const override { return TLogSection::AddReg; }
  std::string LogKey() const override { return RegLogKey(Key, Param); }
};

class TUninstallRegKey : public TUninstallAction {
  KY_XML_CLASS(TUninstallRegKey, TUninstallAction)

  std::string Key;

  bool RemoveItem(TUninstallPass& pass) override;

protected:
  std::int32_t DefaultOrder() const override { return 3000; }
  TLogSection Kind() const override { return TLogSection::CreateKeys; }
  std::string LogKey() const override { return Key; }
};

class TUninstallFont : public TUninstallAction {
  KY_XML_CLASS(TUninstallFont, TUninstallAction)

  std::string FileName, FontName;

  bool RemoveItem(TUninstallPass& pass) override;

protected:
  std::int32_t DefaultOrder() const override { return 4500; }
  TLogSection Kind() const override { return TLogSection::RegFonts; }
  std::string LogKey() const override { return FontName; }
};

class TUninstallServer : public TUninstallAction {
  KY_XML_CLASS(TUninstallServer, TUninstallAction)

  std::string FileName;

  bool RemoveItem(TUninstallPass& pass) override;

protected:
  std::int32_t DefaultOrder() const override { return 4600; }
  TLogSection Kind() const override { return TLogSection::RegServers; }
  std::string LogKey() const override { return FileName; }
};

class TUninstallFile : public TUninstallAction {
  KY_XML_CLASS(TUninstallFile, TUninstallAction)

  std::string FileName;
  // Not stored: the facts taken just before the removal.
  std::uint32_t Attributes = 0;
  std::int64_t Size = 0;
  double Time = 0;

  bool RemoveItem(TUninstallPass& pass) override;

protected:
  std::int32_t DefaultOrder() const override { return 5000; }
  TLogSection Kind() const override { return TLogSection::CopyFiles; }
  std::string LogKey() const override { return FileName; }
};

class TUninstallFolder : public TUninstallAction {
  KY_XML_CLASS(TUninstallFolder, TUninstallAction)

  std::string Folder;

  bool RemoveItem(TUninstallPass& pass) override;

protected:
  std::int32_t DefaultOrder() const override { return 6000; }
  TLogSection Kind() const override { return TLogSection::CreateDirs; }
  std::string LogKey() const override { return Folder; }
};

class TUninstallComponent : public TXMLObjectList {
  KY_XML_CLASS(TUninstallComponent, TXMLObjectList)

  std::string ID;
  // Not stored: files of the component whose shared count was above 1 before this removal
  // (upper-cased).
  std::set<std::string> StillShared;

  TUninstallAction* Item(int index) const { return ItemAs<TUninstallAction>(index); }
  bool IsStillShared(const std::string& path) const;
};

class TUninstallComponents : public TXMLObjectList {
  KY_XML_CLASS(TUninstallComponents, TXMLObjectList)

  TUninstallComponent* Item(int index) const { return ItemAs<TUninstallComponent>(index); }
  TUninstallComponent* Find(const std::string& id) const;
  TUninstallComponent* FindOrAdd(const std::string& id);
};

class TUninstallFeature : public TXMLObject {
  KY_XML_CLASS(TUninstallFeature, TXMLObject)

  std::string ID;
  bool Uninstalled = false;
  std::unique_ptr<TUninstallComponents> Components;
};

class TUninstallFeatures : public TXMLObjectList {
  KY_XML_CLASS(TUninstallFeatures, TXMLObjectList)

  TUninstallFeature* Item(int index) const { return ItemAs<TUninstallFeature>(index); }
  TUninstallFeature* Find(const std::string& id) const;
  TUninstallFeature* FindOrAdd(const std::string& id);
};

// An environment variable the installation set (not part of the XML form).
class TUninstallEnvVar : public TXMLObject {
  KY_XML_CLASS(TUninstallEnvVar, TXMLObject)

  std::string Name;
  std::string Value;    // its value when the data was built
  bool SysVar = false;  // a system variable (else the user's)
  std::string AddPath;  // the path entries the installation added; empty: it set the whole value
  bool Removed = false;

  bool RemoveItem(TUninstallPass& pass);
};

class TUninstallEnvVars : public TXMLObjectList {
  KY_XML_CLASS(TUninstallEnvVars, TXMLObjectList)

  TUninstallEnvVar* Item(int index) const { return ItemAs<TUninstallEnvVar>(index); }
};

class TUninstallData : public TXMLObject {
  KY_XML_CLASS(TUninstallData, TXMLObject)

  static constexpr const char* kRootName = "uninstalldata";

  std::unique_ptr<TUninstallEnvVars> EnvVars;
  std::unique_ptr<TUninstallFeatures> Features;

  bool SaveToFile(const std::string& file) const { return TXMLObject::SaveToFile(file, kRootName); }
  bool LoadFromFile(const std::string& file) { return TXMLObject::LoadFromFile(file, kRootName); }
};

// What reading the log needs: its sections in file order, the keys of a section in file
// order, and an entry's text.
class TLogReader {
public:
  virtual ~TLogReader() = default;
  virtual bool Exists(const std::string& file) = 0;
  virtual StringList Sections(const std::string& file) = 0;
  virtual StringList Keys(const std::string& file, const std::string& section) = 0;
  virtual std::string Read(const std::string& file, const std::string& section, const std::string& key) = 0;
  // The environment variable's stored value, not expanded; empty when it has none.
  virtual std::string EnvVar(const std::string& name, bool system) = 0;
};

// Fills the data from the install log at logPath: the features and components (every
// component of the main database under "NoFeatures" when the log lists no installed
// feature), then the environment variables. False, with the data left empty, when the log is
// missing or has no section at all (a damaged log).
bool BuildUninstallData(TUninstallData& data, TkyMainDatabase* db, TLogReader& log, const std::string& logPath);

// The records of every component of every feature plus the environment variables.
std::int32_t CountRecords(const TUninstallData& data);
// The records of the feature's components (0 for none).
std::int32_t CountFeatureRecords(const TUninstallFeature* feature);

// Sorts texts in the system's order ignoring case (the order of log keys).
void SortTexts(StringList& texts);

// The fields of a run-app log key ("'cmd','args','folder',show,'message',wait,check"),
// split at commas outside single quotes, the single quotes removed.
StringList SplitQuotedFields(const std::string& key);

}  // namespace ky
