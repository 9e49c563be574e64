// Finding the main database and the context of a model object, and reading and writing
// variables on model objects.
//
// A context is the main database or one package. The functions taking a TXMLObject* context
// raise "Wrong class has been specified." for any other object and "Package database was not
// assigned." for none (apart from the empty-name cases, which do nothing).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "expr/context.h"
#include "model/variable.h"

namespace ky {

class TXMLObject;
class TkyMainDatabase;
class TkyPackage;

// Follows Owner until a main database is reached; none when the chain ends without one.
TkyMainDatabase* MainDatabaseOf(TXMLObject* object);

// The object itself for a package or the main database; for a component the package of the
// main database whose FileName equals the component's Package (ignoring case), if any;
// otherwise the context of the owner. None when the chain ends.
TXMLObject* ContextOf(TXMLObject* object);

// The context interface of a main database or package; none for none; raises
// "Wrong class has been specified." for any other object.
TkyContext* AsContext(TXMLObject* context);

// The variable `name` in `context` (package first, then the main database), its value
// substituted by its flags; `defaultValue` (substituted as well) when there is none.
std::string GetVariable(TXMLObject* context, const std::string& name, const std::string& defaultValue,
                        std::int32_t pluginContext = 0);
std::string GetVariable(TkyMainDatabase* context, const std::string& name, const std::string& defaultValue,
                        std::int32_t pluginContext = 0);
std::string GetVariable(TkyPackage* context, const std::string& name, const std::string& defaultValue,
                        std::int32_t pluginContext = 0);
// GetVariable with the default in decimal, converted; a value that is no integer gives
// `defaultValue`.
std::int32_t GetVariableInt(TXMLObject* context, const std::string& name, std::int32_t defaultValue);
// GetVariableInt with 0 or 1; true when not 0.
bool GetVariableBool(TXMLObject* context, const std::string& name, bool defaultValue);

// Sets the variable found as for reading; otherwise appends a plain variable to the main
// database's Variables (also for a package context).
void SetVariable(TXMLObject* context, const std::string& name, const std::string& value);
void SetVariable(TkyMainDatabase* context, const std::string& name, const std::string& value);
void SetVariable(TkyPackage* context, const std::string& name, const std::string& value);
void SetVariableInt(TXMLObject* context, const std::string& name, std::int32_t value);
void SetVariableBool(TXMLObject* context, const std::string& name, bool value);  // "1" / "0"
// Trims `value`, drops one trailing backslash and stores it.
void SetPathVariable(TXMLObject* context, const std::string& name, const std::string& value);

// SetVariable / SetPathVariable on the main database, then the variable FindByName finds is
// marked Transient (never saved). An empty name does nothing.
void SetTransientVariable(TkyMainDatabase* database, const std::string& name, const std::string& value);
void SetTransientPathVariable(TkyMainDatabase* database, const std::string& name, const std::string& value);
// SetTransientVariable with a value found out when the variable is read: every read of the
// variable (as FindVariable finds it) answers what `source` answers, until a value is stored
// in it. An empty name does nothing.
void SetDeferredVariable(TkyMainDatabase* database, const std::string& name, TkyValueSource source);
// SetDeferredVariable for a path: what `source` answers is trimmed and loses one trailing
// backslash on every read, as SetPathVariable stores a path.
void SetDeferredPathVariable(TkyMainDatabase* database, const std::string& name, TkyValueSource source);
// Every deferred variable of the main database asks its source now and keeps the answer as
// its value (still transient): done on the main thread before work moves to other threads,
// so that no system library is first loaded on a worker.
void ResolveDeferredVariables(TkyMainDatabase* database);

// `environment` holds "NAME=value" entries (the caller reads the process environment and
// converts it to the system code page). Taken in sorted order (ignoring case), every NAME
// that no variable answers to becomes a transient variable with the text after the first
// "="; entries without a name (such as "=C:=C:\") are skipped.
void AddEnvironmentVariables(TkyMainDatabase* database, const std::vector<std::string>& environment);

}  // namespace ky
