/*
 * Finds the main database or package a model object belongs to by climbing its Owner chain, and
 * reads and writes named variables there. The overloads for concrete classes go through the
 * TXMLObject* ones, which turn the object into a TkyContext with AsContext and hand over to the
 * lookup on that interface. Number, boolean and path forms are conversions around the text form.
 * Transient and deferred variables are first stored like plain ones and then marked; a deferred
 * one keeps its source function until ResolveDeferredVariables swaps it for a fixed value.
 */
#include "model/access.h"

#include <algorithm>

#include "expr/substitute.h"
#include "model/database.h"
#include "xml/text.h"

namespace ky {

namespace {

constexpr char kWrongClass[] = "Wrong class has been specified.";

}  // namespace

TkyMainDatabase* MainDatabaseOf(TXMLObject* object) {
  // The search starts with the object itself, so a main database answers itself.
  for (TXMLObject* o = object; o; o = o->Owner)
    if (auto* db = dynamic_cast<TkyMainDatabase*>(o)) return db;
  return nullptr;
}

TXMLObject* ContextOf(TXMLObject* object) {
  for (TXMLObject* o = object; o; o = o->Owner) {
    if (dynamic_cast<TkyPackage*>(o) || dynamic_cast<TkyMainDatabase*>(o)) return o;
    if (auto* component = dynamic_cast<TkyComponent*>(o)) {
      TkyMainDatabase* db = MainDatabaseOf(component);
      // When no package matches, or there is no database or package list, the loop goes on to the
      // owner, so such a component usually ends up with the main database as its context.
      if (TkyPackage* package = db && db->Packages ? db->Packages->FindByFileName(component->Package) : nullptr)
        return package;
    }
  }
  return nullptr;
}

// Casting to the concrete class first lets the compiler convert to its TkyContext base.
TkyContext* AsContext(TXMLObject* context) {
  if (!context) return nullptr;
  if (auto* db = dynamic_cast<TkyMainDatabase*>(context)) return db;
  if (auto* package = dynamic_cast<TkyPackage*>(context)) return package;
  throw Exception(kWrongClass);
}

std::string GetVariable(TXMLObject* context, const std::string& name, const std::string& defaultValue,
                        std::int32_t pluginContext) {
  // Checked before AsContext, so an empty name never raises, whatever the context. It answers an
  // empty string, not the default.
  if (name.empty()) return {};
  return GetVariable(AsContext(context), name, defaultValue, pluginContext);
}

// The class has both TXMLObject and TkyContext as bases, so a call with a concrete pointer needs
// this overload to choose a path; the cast selects the checked one.
std::string GetVariable(TkyMainDatabase* context, const std::string& name, const std::string& defaultValue,
                        std::int32_t pluginContext) {
  return GetVariable(static_cast<TXMLObject*>(context), name, defaultValue, pluginContext);
}

std::string GetVariable(TkyPackage* context, const std::string& name, const std::string& defaultValue,
                        std::int32_t pluginContext) {
  return GetVariable(static_cast<TXMLObject*>(context), name, defaultValue, pluginContext);
}

std::int32_t GetVariableInt(TXMLObject* context, const std::string& name, std::int32_t defaultValue) {
  // The default serves twice: as text for a missing variable and as the fallback for a value that
  // is no integer. With default 5, both a missing variable and "abc" give 5.
  return xmltext::StrToInt32Def(GetVariable(context, name, std::to_string(defaultValue)), defaultValue);
}

bool GetVariableBool(TXMLObject* context, const std::string& name, bool defaultValue) {
  // Values such as "2" and "-1" count as true; a word such as "true" is no integer and gives the
  // default.
  return GetVariableInt(context, name, defaultValue ? 1 : 0) != 0;
}

void SetVariable(TXMLObject* context, const std::string& name, const std::string& value) {
  if (name.empty()) return;
  SetVariable(AsContext(context), name, value);
}

void SetVariable(TkyMainDatabase* context, const std::string& name, const std::string& value) {
  SetVariable(static_cast<TXMLObject*>(context), name, value);
}

void SetVariable(TkyPackage* context, const std::string& name, const std::string& value) {
  SetVariable(static_cast<TXMLObject*>(context), name, value);
}

void SetVariableInt(TXMLObject* context, const std::string& name, std::int32_t value) {
  SetVariable(context, name, std::to_string(value));
}

void SetVariableBool(TXMLObject* context, const std::string& name, bool value) {
  SetVariable(context, name, value ? "1" : "0");
}

namespace {

std::string PathValue(const std::string& value) {
  std::string path = xmltext::Trim(value);
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// Looks only in the main database's own list and answers none when the name is not there.
TkyVariable* MarkTransient(TkyMainDatabase* database, const std::string& name) {
  TkyVariable* v = database->Variables ? database->Variables->FindByName(name) : nullptr;
  if (v) v->Transient = true;
  return v;
}

}  // namespace

void SetPathVariable(TXMLObject* context, const std::string& name, const std::string& value) {
  SetVariable(context, name, PathValue(value));
}

void SetTransientVariable(TkyMainDatabase* database, const std::string& name, const std::string& value) {
  if (name.empty()) return;
  SetVariable(database, name, value);
  // Must follow the store, which is what creates a missing variable. A variable that already
  // existed becomes transient too.
  MarkTransient(database, name);
}

void SetTransientPathVariable(TkyMainDatabase* database, const std::string& name, const std::string& value) {
  if (name.empty()) return;
  SetPathVariable(database, name, value);
  MarkTransient(database, name);
}

void SetDeferredVariable(TkyMainDatabase* database, const std::string& name, TkyValueSource source) {
  if (name.empty()) return;
  // The empty value goes in before the source, because storing a value afterwards would end the
  // deferral.
  SetVariable(database, name, std::string());
  if (TkyVariable* v = MarkTransient(database, name)) v->Source = std::move(source);
}

void SetDeferredPathVariable(TkyMainDatabase* database, const std::string& name, TkyValueSource source) {
  SetDeferredVariable(database, name, [source = std::move(source)] { return PathValue(source()); });
}

void ResolveDeferredVariables(TkyMainDatabase* database) {
  if (!database || !database->Variables) return;
  for (int i = 0; i < database->Variables->Count(); ++i) {
    TkyVariable* v = database->Variables->Item(i);
    if (!v->Source) continue;
    v->Value = v->Source();
    // Clearing the source makes the stored value count from now on, and a second call skips this
    // variable.
    v->Source = nullptr;
  }
}

void AddEnvironmentVariables(TkyMainDatabase* database, const std::vector<std::string>& environment) {
  if (!database) throw Exception("Package database was not assigned.");
  std::vector<std::string> sorted = environment;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const std::string& a, const std::string& b) { return xmltext::CompareText(a, b) < 0; });
  // A name taken by an earlier entry is skipped later, so the sort decides between duplicates:
  // "X=2" and "X=1" leave X as 1.
  for (const std::string& entry : sorted) {
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string name = entry.substr(0, eq);
    if (database->Variables && database->Variables->FindByName(name)) continue;
    // Only the first "=" splits the entry: "A=b=c" gives A the value "b=c".
    SetTransientVariable(database, name, entry.substr(eq + 1));
  }
}

}  // namespace ky
