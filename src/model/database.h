// The root of the project model and the records it holds besides features, components and
// scripts: packages and their file records, plug-in descriptions with their configuration,
// language tables and the silent-settings file.
//
// TkyMainDatabase and TkyPackage are the contexts of texts and expressions (TkyContext of
// the expression layer): variables, language texts, plug-in identifiers and the evaluator are
// reached through them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "expr/context.h"
#include "model/condition.h"
#include "model/feature_classes.h"
#include "model/item_classes.h"
#include "model/script_classes.h"
#include "model/store_reader.h"
#include "model/variable.h"

namespace ky {

// Orders texts ignoring ASCII case.
struct TkyTextLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

class TkyFileInfo : public TXMLObject {
  KY_XML_CLASS(TkyFileInfo, TXMLObject)

  std::string Name;
  std::int32_t Size = 0;
  std::string Version;
  std::string FontName;
  std::string AssemblyData;
};

class TkyFileInfos : public TXMLObjectList {
  KY_XML_CLASS(TkyFileInfos, TXMLObjectList)

  TkyFileInfo* Item(int index) const { return ItemAs<TkyFileInfo>(index); }
};

class TkyParam : public TXMLObject {
  KY_XML_CLASS(TkyParam, TXMLObject)

  std::string Name;
  std::string Value;
};

class TkyParamGroup : public TXMLObjectList {
  KY_XML_CLASS(TkyParamGroup, TXMLObjectList)

  std::string Name;
  TkyParam* Item(int index) const { return ItemAs<TkyParam>(index); }
};

// A plug-in's simple configuration: named groups of name/value parameters.
class TkyPluginSimpleConfig : public TXMLObjectList {
  KY_XML_CLASS(TkyPluginSimpleConfig, TXMLObjectList)

  TkyParamGroup* Item(int index) const { return ItemAs<TkyParamGroup>(index); }
  // The first group named `groupName` (ignoring case); none otherwise.
  TkyParamGroup* FindGroup(const std::string& groupName) const;
  // The Value of the first parameter `paramName` of that group (both ignoring case), else
  // `defaultValue`.
  std::string GetParam(const std::string& groupName, const std::string& paramName,
                       const std::string& defaultValue) const;
  // Clear `list`, then the Name of every group in order.
  void GetGroupNames(std::vector<std::string>& list) const;
  // Clear `list`, then the Name of every parameter of the first matching group.
  void GetParamNames(const std::string& groupName, std::vector<std::string>& list) const;
};

class TkyPlugin : public TkyConditionObject {
  KY_XML_CLASS(TkyPlugin, TkyConditionObject)

  std::string ID;
  std::string DebugDll;
  std::unique_ptr<TkyPluginSimpleConfig> Config;
  std::unique_ptr<TXMLTag> CustomConfig;  // free-form XML, written back as read
};

class TkyPlugins : public TXMLObjectList {
  KY_XML_CLASS(TkyPlugins, TXMLObjectList)

  TkyPlugin* Item(int index) const { return ItemAs<TkyPlugin>(index); }
};

// One language table: its items are the texts (Name the key, Value the text).
class TkyLngTable : public TXMLParamList {
  KY_XML_CLASS(TkyLngTable, TXMLParamList)

  std::string ID;
  std::string LngID;     // the value of "LangID" that selects this table
  std::string PluginID;  // empty for the shared table
  std::string Name;
  std::string InstallName;
  std::string Description;

  TkyParam* Item(int index) const { return ItemAs<TkyParam>(index); }
  const TXMLClass& ParamClass() const override { return TkyParam::StaticClass(); }
};

class TkyLngTables : public TXMLObjectList {
  KY_XML_CLASS(TkyLngTables, TXMLObjectList)

  TkyLngTable* Item(int index) const { return ItemAs<TkyLngTable>(index); }
  // The first table whose LngID and PluginID equal the arguments (ignoring case); an empty
  // pluginID finds only a table with an empty PluginID.
  TkyLngTable* FindLanguage(const std::string& lngID, const std::string& pluginID) const;
};

class TkyMainDatabase;

class TkyPackage : public TXMLObject, public TkyContext {
  KY_XML_CLASS(TkyPackage, TXMLObject)

  std::string ID;
  bool Main = false;         // carried by the setup executable
  std::string FileName;      // package file name; components name their package by it
  std::string TempPath;      // folder the package was prepared into
  std::string FullFileName;  // full path of the package file
  std::unique_ptr<TkyComponents> Components;
  std::unique_ptr<TkyPlugins> Plugins;
  std::unique_ptr<TkyVariables> Variables;
  std::unique_ptr<TkyFileInfos> FileInfos;
  bool Needed = false;
  bool Prepared = false;
  std::int64_t PresetupSize = 0;
  std::int64_t DataSize = 0;
  std::int32_t Flags = 0;

  // Unpublished: variables from the package container, copied into the global ones at start.
  // Has no owner.
  std::unique_ptr<TkyVariables> ExtraVariables = TkyVariables::Create(nullptr);

  // The main database this package belongs to (the owner's owner); none for a lone package.
  TkyMainDatabase* Database() const;

  // TkyContext: own variables first, then the main database's; everything else is the main
  // database's (a lone package answers for itself).
  TkyContext& MainDatabase() override;
  bool FindVariable(const std::string& name, TkyVariableValue& variable) override;
  void StoreVariable(const std::string& name, const std::string& value) override;
  bool FindLanguageText(const std::string& lngID, const std::string& pluginID, const std::string& key,
                        std::string& text) override;
  std::string PluginID(std::int32_t pluginContext) override;
  TkyEvaluator* Evaluator() override;
};

class TkyPackages : public TXMLObjectList {
  KY_XML_CLASS(TkyPackages, TXMLObjectList)

  TkyPackage* Item(int index) const { return ItemAs<TkyPackage>(index); }
  TkyPackage* FindByFileName(const std::string& fileName) const;
  TkyPackage* FindPackage(const std::string& id) const;  // FindByID as a package
};

class TkyMainDatabase : public TXMLObject, public TkyContext {
  KY_XML_CLASS(TkyMainDatabase, TXMLObject)

  std::string Version;
  std::string Password;        // validated installation password of this run
  std::string TempFontsPath;
  std::string TempGACPath;
  std::string TempBackupPath;
  TkyInstallState InstallState = isUnknown;
  std::string InstallStateData;
  TkyInstallMode InstallMode = imUnknown;
  std::string ActiveInstallType;  // ID of the active install type
  bool RebootOnFinish = false;
  std::unique_ptr<TkyVariables> Variables;
  std::unique_ptr<TkyPackages> Packages;
  std::unique_ptr<TkyComponents> Components;
  std::unique_ptr<TkyFeatures> Features;
  std::unique_ptr<TkyInstallTypes> InstallTypes;
  std::unique_ptr<TkyLaunchConditions> LaunchConditions;
  std::unique_ptr<TkyEvents> Events;
  std::unique_ptr<TkyLngTables> Languages;

  // Conditions of this database's objects count as true until this is switched on (the driver
  // does it once at start).
  bool ConditionsEnabled = false;
  // Where registry and INI variables of this database and its packages read their values
  // (not owned); none reads no store (NoStoreReader: every read answers its default).
  TkyStoreReader* StoreReader = nullptr;
  TkyStoreReader& Stores() const { return StoreReader ? *StoreReader : NoStoreReader(); }
  // Unpublished hooks, connected by the engine; either may be empty.
  std::function<void(TkyInstallType*)> OnInstallTypeChanged;
  std::function<void(TkyFeature*)> OnFeatureStateChanged;
  // Feature IDs the feature-state command changed successfully (sorted, no duplicates).
  std::set<std::string, TkyTextLess> UserChangedFeatures;
  // The identifier of the plug-in with a given number (the plug-in host connects it).
  std::function<std::string(std::int32_t)> PluginIDResolver;

  ~TkyMainDatabase() override;

  void SetEvaluator(TkyEvaluator* evaluator) { evaluator_ = evaluator; }

  // TkyContext.
  TkyContext& MainDatabase() override { return *this; }
  bool FindVariable(const std::string& name, TkyVariableValue& variable) override;
  void StoreVariable(const std::string& name, const std::string& value) override;
  bool FindLanguageText(const std::string& lngID, const std::string& pluginID, const std::string& key,
                        std::string& text) override;
  std::string PluginID(std::int32_t pluginContext) override;
  TkyEvaluator* Evaluator() override { return evaluator_; }

protected:
  explicit TkyMainDatabase(TXMLObject* owner) : TXMLObject(owner) {}

private:
  TkyEvaluator* evaluator_ = nullptr;
};

// The root of the silent-settings file (root element "silentsettings").
class TkySilentSettings : public TXMLObject {
  KY_XML_CLASS(TkySilentSettings, TXMLObject)

  std::unique_ptr<TkyVariables> Variables;
  std::unique_ptr<TkyFeatures> Features;  // feature IDs only
  std::string ActiveInstallType;
};

}  // namespace ky
