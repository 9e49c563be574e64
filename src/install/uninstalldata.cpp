/*
 * Rebuilds from the install log what an installation left on the system, as a tree of features,
 * components and records to be removed. BuildUninstallData reads the installed features first,
 * then assigns each log section to the features that own its component, and last collects the
 * environment variables. AddRecords turns the keys of one section into typed records, whose
 * RemoveOrder is the default of the type plus an extra that depends on the kind. IDs are compared
 * without regard to case throughout.
 */
#include "install/uninstalldata.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "install/selection.h"
#include "model/feature_classes.h"
#include "model/item_classes.h"
#include "sys/paths.h"
#include "sys/textcase.h"

namespace ky {

// These lists name the fields that go through the XML. StillShared of TUninstallComponent is not
// among them, so it has to be filled again after loading.
KY_XML_PROPERTIES(TUninstallAction) { return {KY_PROP(CmpID), KY_PROP(RemoveOrder), KY_PROP(Uninstalled)}; }
KY_XML_PROPERTIES(TUninstallRunApp) { return {KY_PROP(FileName), KY_PROP(Section)}; }
KY_XML_PROPERTIES(TUninstallShortcut) { return {KY_PROP(LinkFile)}; }
KY_XML_PROPERTIES(TUninstallIni) {
  return {KY_PROP(IniFile), KY_PROP(Section), KY_PROP(Param), KY_PROP(OldValue)};
}
KY_XML_PROPERTIES(TUninstallReg) { return {KY_PROP(Key), KY_PROP(Param), KY_PROP(Value)}; }
KY_XML_PROPERTIES(TUninstallRegKey) { return {KY_PROP(Key)}; }
KY_XML_PROPERTIES(TUninstallFont) { return {KY_PROP(FileName), KY_PROP(FontName)}; }
KY_XML_PROPERTIES(TUninstallServer) { return {KY_PROP(FileName)}; }
KY_XML_PROPERTIES(TUninstallFile) { return {KY_PROP(FileName)}; }
KY_XML_PROPERTIES(TUninstallFolder) { return {KY_PROP(Folder)}; }
KY_XML_PROPERTIES(TUninstallComponent) {
  // The programs are kept too: a maintenance run resumed after a restart still runs those
  // recorded for after the removal.
  return {KY_PROP(ID),
          ItemElement<TUninstallRunApp>("runapp"),
          ItemElement<TUninstallShortcut>("shortcut"),
          ItemElement<TUninstallIni>("ini"),
          ItemElement<TUninstallReg>("reg"),
          ItemElement<TUninstallRegKey>("regkey"),
          ItemElement<TUninstallFont>("font"),
          ItemElement<TUninstallServer>("server"),
          ItemElement<TUninstallFile>("file"),
          ItemElement<TUninstallFolder>("folder")};
}
KY_XML_PROPERTIES(TUninstallComponents) { return {ItemElement<TUninstallComponent>("component")}; }
KY_XML_PROPERTIES(TUninstallFeature) { return {KY_PROP(ID), KY_PROP(Uninstalled), KY_PROP(Components)}; }
KY_XML_PROPERTIES(TUninstallFeatures) { return {ItemElement<TUninstallFeature>("feature")}; }
KY_XML_PROPERTIES(TUninstallEnvVar) {
  return {KY_PROP(Name), KY_PROP(Value), KY_PROP(SysVar), KY_PROP(AddPath), KY_PROP(Removed)};
}
KY_XML_PROPERTIES(TUninstallEnvVars) { return {}; }
KY_XML_PROPERTIES(TUninstallData) { return {KY_PROP(EnvVars), KY_PROP(Features)}; }

void TUninstallAction::CreateSubLists() {
  TXMLObject::CreateSubLists();
  // The starting value to which AddRecord adds its extra, so it has to be set while the record is
  // being created.
  RemoveOrder = DefaultOrder();
}

TLogSection TUninstallRunApp::Kind() const {
  // Any other text, an empty one included, counts as RunApp.
  return SameText(Section, "PreRunApp") ? TLogSection::PreRunApp : TLogSection::RunApp;
}

bool TUninstallComponent::IsStillShared(const std::string& path) const {
  // The lookup is in upper case, so whoever fills StillShared must store the paths in upper case
  // too.
  return StillShared.count(UpperCase(path)) != 0;
}

TUninstallComponent* TUninstallComponents::Find(const std::string& id) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Item(i)->ID, id)) return Item(i);
  return nullptr;
}

// The log has several sections for one component; going through here gathers their records under a
// single entry.
TUninstallComponent* TUninstallComponents::FindOrAdd(const std::string& id) {
  if (TUninstallComponent* c = Find(id)) return c;
  TUninstallComponent* c = AddNew<TUninstallComponent>();
  c->ID = id;
  return c;
}

TUninstallFeature* TUninstallFeatures::Find(const std::string& id) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Item(i)->ID, id)) return Item(i);
  return nullptr;
}

TUninstallFeature* TUninstallFeatures::FindOrAdd(const std::string& id) {
  if (TUninstallFeature* f = Find(id)) return f;
  TUninstallFeature* f = AddNew<TUninstallFeature>();
  f->ID = id;
  return f;
}

void SortTexts(StringList& texts) {
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(texts.size());
  // The move is only carried out when the pair is built, after the sort key has been made from the
  // intact text.
  for (auto& t : texts) keyed.emplace_back(SystemSortKey(t), std::move(t));
  // Stable, so texts with equal sort keys keep the order they had.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = std::move(keyed[i].second);
}

// Commas inside single quotes do not split, and the quotes themselves are dropped:
// 'C:\a,b.ini',Main,Key gives C:\a,b.ini, then Main, then Key. An empty key gives one empty field,
// so the result is never an empty list.
StringList SplitQuotedFields(const std::string& key) {
  StringList fields;
  std::string field;
  bool quoted = false;
  for (char c : key) {
    if (c == '\'') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  return fields;
}

namespace {

// The last backslash of a registry log key that is not inside single quotes.
size_t LastUnquotedBackslash(const std::string& key) {
  bool quoted = false;
  size_t last = std::string::npos;
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '\'') quoted = !quoted;
    else if (key[i] == '\\' && !quoted) last = i;
  }
  return last;
}

std::string StripSingleQuotes(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\'') out += c;
  return out;
}

bool FeatureHasComponent(const TkyFeature* feature, const std::string& cmpID) {
  if (!feature->Components) return false;
  for (int i = 0; i < feature->Components->Count(); ++i)
    if (SameText(feature->Components->Item(i)->ID(), cmpID)) return true;
  return false;
}

bool DatabaseHasComponent(TkyMainDatabase* db, const std::string& cmpID) {
  if (!db->Components) return false;
  for (int i = 0; i < db->Components->Count(); ++i)
    if (SameText(db->Components->Item(i)->ID(), cmpID)) return true;
  return false;
}

template <class T>
T* AddRecord(TUninstallComponent* component, std::int32_t extraOrder) {
  T* record = component->AddNew<T>();
  record->CmpID = component->ID;
  // Added to the default order rather than replacing it, so the kinds keep their places relative
  // to each other.
  record->RemoveOrder += extraOrder;
  return record;
}

// Adds one record for each key of a log section. The keys are sorted and walked from last to
// first, which brings a subfolder before the folder that holds it. They are taken by value because
// the sorting changes them and the caller passes the same list for each owner.
void AddRecords(TUninstallComponent* component, TLogSection kind, const std::string& section, StringList keys,
                TLogReader& log, const std::string& logPath) {
  SortTexts(keys);
  StringList copied;
  // A shared file may be listed under CopyFiles as well; those keys are fetched so that the file
  // does not get two records.
  if (kind == TLogSection::SharedFiles)
    copied = log.Keys(logPath, component->ID + "." + LogSectionName(TLogSection::CopyFiles));
  for (int index = static_cast<int>(keys.size()) - 1; index >= 0; --index) {
    const std::string& key = keys[index];
    // Taken before the record is added, so it grows with each one. With C:\App and C:\App\Bin in
    // an empty component, Bin comes first and gets 0 extra, then C:\App gets 1; the inner folder
    // thus has the lower order. Registry keys work the same way.
    const auto size = static_cast<std::int32_t>(component->Count());
    switch (kind) {
      case TLogSection::CopyFiles: AddRecord<TUninstallFile>(component, 0)->FileName = key; break;
      case TLogSection::AddReg: {
        auto* r = AddRecord<TUninstallReg>(component, 0);
        // HKLM\Software\App\'a\b' splits into the key HKLM\Software\App and the value name a\b.
        // Without an unquoted backslash the whole text is the value name and the key stays empty.
        const size_t slash = LastUnquotedBackslash(key);
        r->Key = slash == std::string::npos ? std::string() : key.substr(0, slash);
        r->Param = StripSingleQuotes(slash == std::string::npos ? key : key.substr(slash + 1));
        break;
      }
      case TLogSection::AddIni: {
        const StringList f = SplitQuotedFields(key);
        auto* r = AddRecord<TUninstallIni>(component, 0);
        // Missing fields become empty texts, so a short log key still gives a record.
        r->IniFile = f.size() > 0 ? f[0] : "";
        r->Section = f.size() > 1 ? f[1] : "";
        r->Param = f.size() > 2 ? f[2] : "";
        // Read from the INI file itself and not from the log, so this is the value at the time the
        // data is built.
        r->OldValue = log.Read(r->IniFile, r->Section, r->Param);
        break;
      }
      case TLogSection::Shortcuts: AddRecord<TUninstallShortcut>(component, 0)->LinkFile = key; break;
      case TLogSection::CreateDirs: AddRecord<TUninstallFolder>(component, size)->Folder = key; break;
      case TLogSection::CreateKeys: AddRecord<TUninstallRegKey>(component, size)->Key = key; break;
      // The extra is the sorted position, so the orders run opposite to the sequence in which the
      // records are added.
      case TLogSection::RegServers: AddRecord<TUninstallServer>(component, index)->FileName = key; break;
      case TLogSection::RegFonts: {
        auto* r = AddRecord<TUninstallFont>(component, 0);
        // In this section the log key is the font name, and the value stored under it is the file.
        r->FontName = key;
        r->FileName = log.Read(logPath, section, key);
        break;
      }
      case TLogSection::SharedFiles: {
        const bool listed = std::any_of(copied.begin(), copied.end(), [&](const std::string& c) { return SameText(c, key); });
        if (!listed) AddRecord<TUninstallFile>(component, 0)->FileName = key;
        break;
      }
      case TLogSection::PreRunApp:
      case TLogSection::RunApp: {
        // The two kinds share one type and so one default order; the extras keep them far apart.
        // The third key, index 2, gets 12 extra as PreRunApp and 60002 as RunApp.
        auto* r = AddRecord<TUninstallRunApp>(component, (kind == TLogSection::PreRunApp ? 10 : 60000) + index);
        r->FileName = key;
        r->Section = LogSectionName(kind);
        break;
      }
      case TLogSection::SharedAssemblies: break;
    }
  }
}

}  // namespace

// The data is emptied first, so after false nothing of an earlier build remains. False means there
// is no log path, no log or no section in it.
bool BuildUninstallData(TUninstallData& data, TkyMainDatabase* db, TLogReader& log, const std::string& logPath) {
  data.Reset();
  if (logPath.empty() || !log.Exists(logPath)) return false;
  const StringList sections = log.Sections(logPath);
  if (sections.empty()) return false;

  const StringList installed = log.Keys(logPath, "InstalledFeature");
  for (const auto& id : installed) data.Features->FindOrAdd(id);
  // Without any installed feature in the log, this one entry holds all the components.
  if (installed.empty()) data.Features->FindOrAdd("NoFeatures");

  for (int s = static_cast<int>(sections.size()) - 1; s >= 0; --s) {
    const std::string& section = sections[s];
    const size_t dot = section.find('.');
    // "Main.CopyFiles" gives the component "Main" and the kind of CopyFiles. A section without a
    // dot has kind 0: it names the component alone and carries no records.
    const std::string cmpID = dot == std::string::npos ? section : section.substr(0, dot);
    const int kind = dot == std::string::npos ? 0 : LogSectionKind(section.substr(dot + 1));

    // Every installed feature that holds the component owns a copy of its records, so that
    // the component stays while one of them is still installed.
    std::vector<TUninstallFeature*> owners;
    if (!installed.empty()) {
      ForEachVisibleFeature(db, [&](TkyFeature* f) {
        if (!FeatureHasComponent(f, cmpID)) return;
        if (!std::any_of(installed.begin(), installed.end(), [&](const std::string& id) { return SameText(id, f->ID); }))
          return;
        TUninstallFeature* owner = data.Features->Find(f->ID);
        // Each owner is entered once, otherwise its records would be added twice.
        if (owner && std::find(owners.begin(), owners.end(), owner) == owners.end()) owners.push_back(owner);
      });
    } else if (DatabaseHasComponent(db, cmpID)) {
      owners.push_back(data.Features->Find("NoFeatures"));
    }
    const StringList keys = kind == 0 ? StringList() : log.Keys(logPath, section);
    // Records of a component that no feature of the project holds any more (a newer version
    // of the setup dropped it) go with the feature "NoFeatures": nothing installed is left
    // behind, and a modification, which does not find that feature, removes them.
    if (owners.empty() && kind != 0 && dot != std::string::npos && !keys.empty())
      owners.push_back(data.Features->FindOrAdd("NoFeatures"));
    // Sections such as InstalledFeature and EnvVars have no dot and end here, unless a component
    // bears that name.
    if (owners.empty()) continue;
    for (TUninstallFeature* owner : owners) {
      if (kind == 0) {
        // The component is entered even when it has no records, so that it is still known as
        // installed.
        owner->Components->FindOrAdd(cmpID);
      } else if (!keys.empty()) {
        AddRecords(owner->Components->FindOrAdd(cmpID), static_cast<TLogSection>(kind), section, keys, log, logPath);
      }
    }
  }

  for (const auto& name : log.Keys(logPath, "EnvVars")) {
    const StringList fields = [&] {
      const std::string value = log.Read(logPath, "EnvVars", name);
      // Only the first comma splits, so the path part may hold more: "1,C:\App" gives a system
      // variable with the path C:\App, and "0" gives a user variable with no path.
      const size_t comma = value.find(',');
      return comma == std::string::npos ? StringList{value, ""}
                                        : StringList{value.substr(0, comma), value.substr(comma + 1)};
    }();
    TUninstallEnvVar* v = data.EnvVars->AddNew<TUninstallEnvVar>();
    v->Name = name;
    v->SysVar = std::atoi(fields[0].c_str()) != 0;
    v->AddPath = fields[1];
    // SysVar has to be set before this, as it chooses which variable is read.
    v->Value = log.EnvVar(name, v->SysVar);
  }
  return true;
}

std::int32_t CountFeatureRecords(const TUninstallFeature* feature) {
  if (!feature) return 0;
  std::int32_t n = 0;
  for (int c = 0; c < feature->Components->Count(); ++c) n += feature->Components->Item(c)->Count();
  return n;
}

// A component owned by several features counts once for each of them: three records held by two
// features and one environment variable make seven. Features and components themselves are not
// counted.
std::int32_t CountRecords(const TUninstallData& data) {
  std::int32_t n = data.EnvVars->Count();
  for (int f = 0; f < data.Features->Count(); ++f) n += CountFeatureRecords(data.Features->Item(f));
  return n;
}

}  // namespace ky
