/*
 * Resolves names for texts and expressions: variables, language texts, plug-in identifiers and the
 * evaluator. A package tries its own variables, then passes the request to the main database two
 * owners up. Both contexts read through ReadVariable, which picks the source by variable type, and
 * write through Store or Append. The property tables decide which fields the XML layer sees, and
 * the look-ups defined here walk their lists in order, so the first match wins.
 */
#include "model/database.h"

#include "expr/substitute.h"
#include "model/access.h"
#include "model/store_reader.h"
#include "xml/text.h"

namespace ky {

using xmltext::SameText;

// Texts that differ only in case are equivalent, so a set ordered by this keeps one of them: after
// "Main", inserting "MAIN" adds nothing.
bool TkyTextLess::operator()(const std::string& a, const std::string& b) const {
  return xmltext::CompareText(a, b) < 0;
}

// ---- property tables ----

KY_XML_PROPERTIES(TkyFileInfo) {
  return {KY_PROP(Name), KY_PROP(Size), KY_PROP(Version), KY_PROP(FontName), KY_PROP(AssemblyData)};
}
KY_XML_PROPERTIES(TkyFileInfos) { return {ItemElement<TkyFileInfo>("fileinfo")}; }

KY_XML_PROPERTIES(TkyParam) { return {KY_PROP(Name), KY_PROP(Value)}; }
KY_XML_PROPERTIES(TkyParamGroup) { return {KY_PROP(Name), ItemElement<TkyParam>("param")}; }
KY_XML_PROPERTIES(TkyPluginSimpleConfig) { return {ItemElement<TkyParamGroup>("paramgroup")}; }

KY_XML_PROPERTIES(TkyPlugin) {
  return {KY_PROP(ID), KY_PROP(DebugDll), KY_PROP(Config), KY_PROP(CustomConfig)};
}
KY_XML_PROPERTIES(TkyPlugins) { return {ItemElement<TkyPlugin>("plugin")}; }

KY_XML_PROPERTIES(TkyLngTable) {
  return {
      KY_PROP(ID),   KY_PROP(LngID),        KY_PROP(PluginID),
      KY_PROP(Name), KY_PROP(InstallName),  KY_PROP(Description),
      ItemElement<TkyParam>("param"),
  };
}
KY_XML_PROPERTIES(TkyLngTables) { return {ItemElement<TkyLngTable>("language")}; }

KY_XML_PROPERTIES(TkyPackage) {
  return {
      KY_PROP(ID),         KY_PROP(Main),         KY_PROP(FileName),     KY_PROP(TempPath),
      KY_PROP(FullFileName), KY_PROP(Components), KY_PROP(Plugins),      KY_PROP(Variables),
      KY_PROP(FileInfos),  KY_PROP(Needed),       KY_PROP(Prepared),     KY_PROP(PresetupSize),
      KY_PROP(DataSize),   KY_PROP(Flags),
  };
}
KY_XML_PROPERTIES(TkyPackages) { return {ItemElement<TkyPackage>("package")}; }

// The name arrays are indexed by ordinal, so they have to keep the order of their enums.
// ConditionsEnabled, StoreReader and the hooks are left out because they belong to the running
// process.
KY_XML_PROPERTIES(TkyMainDatabase) {
  return {
      KY_PROP(Version),
      KY_PROP(Password),
      KY_PROP(TempFontsPath),
      KY_PROP(TempGACPath),
      KY_PROP(TempBackupPath),
      KY_PROP(InstallState, kInstallStateNames),
      KY_PROP(InstallStateData),
      KY_PROP(InstallMode, kInstallModeNames),
      KY_PROP(ActiveInstallType),
      KY_PROP(RebootOnFinish),
      KY_PROP(Variables),
      KY_PROP(Packages),
      KY_PROP(Components),
      KY_PROP(Features),
      KY_PROP(InstallTypes),
      KY_PROP(LaunchConditions),
      KY_PROP(Events),
      KY_PROP(Languages),
  };
}

KY_XML_PROPERTIES(TkySilentSettings) {
  return {KY_PROP(Variables), KY_PROP(Features), KY_PROP(ActiveInstallType)};
}

// ---- look-ups ----

TkyParamGroup* TkyPluginSimpleConfig::FindGroup(const std::string& groupName) const {
  for (const auto& item : items_) {
    auto* group = static_cast<TkyParamGroup*>(item.get());
    if (SameText(group->Name, groupName)) return group;
  }
  return nullptr;
}

// Only the first matching group is searched, so a second group of the same name supplies nothing.
// A parameter that exists with an empty Value returns that empty text, not the default.
std::string TkyPluginSimpleConfig::GetParam(const std::string& groupName, const std::string& paramName,
                                            const std::string& defaultValue) const {
  TkyParamGroup* group = FindGroup(groupName);
  if (!group) return defaultValue;
  for (int i = 0; i < group->Count(); ++i) {
    TkyParam* param = group->Item(i);
    if (SameText(param->Name, paramName)) return param->Value;
  }
  return defaultValue;
}

void TkyPluginSimpleConfig::GetGroupNames(std::vector<std::string>& list) const {
  list.clear();
  for (const auto& item : items_) list.push_back(static_cast<TkyParamGroup*>(item.get())->Name);
}

void TkyPluginSimpleConfig::GetParamNames(const std::string& groupName, std::vector<std::string>& list) const {
  list.clear();
  if (TkyParamGroup* group = FindGroup(groupName))
    for (int i = 0; i < group->Count(); ++i) list.push_back(group->Item(i)->Name);
}

TkyLngTable* TkyLngTables::FindLanguage(const std::string& lngID, const std::string& pluginID) const {
  for (const auto& item : items_) {
    auto* table = static_cast<TkyLngTable*>(item.get());
    if (SameText(table->LngID, lngID) && SameText(table->PluginID, pluginID)) return table;
  }
  return nullptr;
}

TkyPackage* TkyPackages::FindByFileName(const std::string& fileName) const {
  for (const auto& item : items_) {
    auto* package = static_cast<TkyPackage*>(item.get());
    if (SameText(package->FileName, fileName)) return package;
  }
  return nullptr;
}

TkyPackage* TkyPackages::FindPackage(const std::string& id) const {
  for (const auto& item : items_) {
    auto* package = static_cast<TkyPackage*>(item.get());
    if (SameText(package->ID, id)) return package;
  }
  return nullptr;
}

// ---- contexts ----

namespace {

// The raw value of a found variable by its type, and its substitution flags.
void ReadVariable(TkyVariable& v, TkyVariableValue& out, TkyStoreReader& stores) {
  // Value is handed out without substitution, so the flags go along to tell the reader what may
  // still be done with it.
  out.DontParse = v.Flags.Has(TkyFlag::dont_parse);
  out.DontParseIdentifiers = v.Flags.Has(TkyFlag::dont_parse_identifiers);
  out.CalcExpression = v.Flags.Has(TkyFlag::calc_expression);
  switch (v.VarType) {
    case vtReg: {
      // Key and parameter name are themselves texts with substitutions, resolved in the context of
      // the variable's owner chain, so a package's variable can build its key from that package's
      // variables. DefValue is passed on unparsed.
      TkyContext* context = AsContext(ContextOf(&v));
      out.Value = stores.ReadRegistry(ParseTextDefault(context, 0, v.RegKey), ParseTextDefault(context, 0, v.RegParam),
                                      v.DefValue);
      break;
    }
    case vtIni: {
      TkyContext* context = AsContext(ContextOf(&v));
      out.Value = stores.ReadIni(ParseTextDefault(context, 0, v.IniFile), ParseTextDefault(context, 0, v.IniSection),
                                 ParseTextDefault(context, 0, v.IniParam), v.DefValue);
      break;
    }
    // vtEnvVar lands here too. A connected Source is asked at each read and hides Value, even when
    // it returns an empty text.
    default:
      out.Value = v.Source ? v.Source() : v.Value;
      break;
  }
}

// Source has to go, or ReadVariable would keep answering from it and hide the value just stored.
void Store(TkyVariable& v, const std::string& value) {
  v.Value = value;
  v.Source = nullptr;
  v.Preset = false;
}

void Append(TkyVariables& list, const std::string& name, const std::string& value) {
  auto* v = list.AddNew<TkyVariable>();
  v->Name = name;
  v->Value = value;
}

}  // namespace

TkyMainDatabase::~TkyMainDatabase() = default;

// On a miss `variable` keeps what it held, so the answer must be tested before it is used.
bool TkyMainDatabase::FindVariable(const std::string& name, TkyVariableValue& variable) {
  TkyVariable* v = Variables ? Variables->FindByName(name) : nullptr;
  if (!v) return false;
  ReadVariable(*v, variable, Stores());
  return true;
}

void TkyMainDatabase::StoreVariable(const std::string& name, const std::string& value) {
  // Created on first use with this database as owner, which keeps the owner chain of new variables
  // leading back here.
  if (!Variables) Variables = TkyVariables::Create(this);
  if (TkyVariable* v = Variables->FindByName(name))
    Store(*v, value);
  else
    Append(*Variables, name, value);
}

bool TkyMainDatabase::FindLanguageText(const std::string& lngID, const std::string& pluginID,
                                       const std::string& key, std::string& text) {
  TkyLngTable* table = Languages ? Languages->FindLanguage(lngID, pluginID) : nullptr;
  if (!table) return false;
  auto* param = static_cast<TkyParam*>(table->FindByName(key));
  if (!param) return false;
  text = param->Value;
  return true;
}

// Number 0 and an unconnected resolver both give the empty text, which FindLanguage matches only
// with tables whose PluginID is empty.
std::string TkyMainDatabase::PluginID(std::int32_t pluginContext) {
  if (pluginContext == 0 || !PluginIDResolver) return {};
  return PluginIDResolver(pluginContext);
}

// The direct owner is the package list, the next one the database. The cast gives null when that
// second owner is something else, and the methods below take null as a lone package.
TkyMainDatabase* TkyPackage::Database() const {
  return Owner ? dynamic_cast<TkyMainDatabase*>(Owner->Owner) : nullptr;
}

// A lone package returns itself, so the reference is valid either way. A condition checked in such
// a context finds no TkyMainDatabase and counts as true.
TkyContext& TkyPackage::MainDatabase() {
  TkyMainDatabase* db = Database();
  return db ? static_cast<TkyContext&>(*db) : *this;
}

bool TkyPackage::FindVariable(const std::string& name, TkyVariableValue& variable) {
  if (TkyVariable* v = Variables ? Variables->FindByName(name) : nullptr) {
    TkyMainDatabase* db = Database();
    // A package has no store reader of its own: registry and INI values come through the
    // database's reader, and in a lone package they fall back to DefValue.
    ReadVariable(*v, variable, db ? db->Stores() : NoStoreReader());
    return true;
  }
  TkyMainDatabase* db = Database();
  return db && db->FindVariable(name, variable);
}

// A write goes where the name already lives. With A in the package and both A and B in the
// database, storing A changes only the package's copy, storing B changes the database's, and a new
// C is added to the database, where its other packages can find it too.
void TkyPackage::StoreVariable(const std::string& name, const std::string& value) {
  if (TkyVariable* v = Variables ? Variables->FindByName(name) : nullptr) {
    Store(*v, value);
    return;
  }
  if (TkyMainDatabase* db = Database()) {
    db->StoreVariable(name, value);
    return;
  }
  // Reached only by a lone package, which has to keep the new variable itself.
  if (!Variables) Variables = TkyVariables::Create(this);
  Append(*Variables, name, value);
}

bool TkyPackage::FindLanguageText(const std::string& lngID, const std::string& pluginID, const std::string& key,
                                  std::string& text) {
  TkyMainDatabase* db = Database();
  return db && db->FindLanguageText(lngID, pluginID, key, text);
}

std::string TkyPackage::PluginID(std::int32_t pluginContext) {
  TkyMainDatabase* db = Database();
  return db ? db->PluginID(pluginContext) : std::string();
}

TkyEvaluator* TkyPackage::Evaluator() {
  TkyMainDatabase* db = Database();
  return db ? db->Evaluator() : nullptr;
}

}  // namespace ky
