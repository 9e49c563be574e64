/*
 * Gives the handlers one way to reach arguments, variables, database and host: a missing argument
 * reads as empty text, a missing main database as null, and a missing host raises an error.
 */
#include "functions/call.h"

#include "functions/builtins.h"

#include "expr/substitute.h"
#include "expr/text.h"
#include "model/database.h"
#include "xml/text.h"

namespace ky {

const std::string& TkyCall::Text(size_t index) const {
  // Static, because the returned reference must outlive the call.
  static const std::string kEmpty;
  return index < Args.size() ? Args[index] : kEmpty;
}

int32_t TkyCall::Int(size_t index, int32_t defaultValue) const {
  return xmltext::StrToInt32Def(Text(index), defaultValue);
}

bool TkyCall::Bool(size_t index) const { return IsTrueText(Text(index)); }

std::string TkyCall::Variable(const std::string& name) const {
  return GetVariable(Context.Database, name, "", 0);
}

void TkyCall::SetVariable(const std::string& name, const std::string& value) const {
  // Unqualified, the name would find this two-parameter member instead.
  ky::SetVariable(Context.Database, name, value);
}

TkyMainDatabase* TkyCall::MainDatabase() const {
  if (!Context.Database) return nullptr;
  // Null as well when the object is of another type.
  return dynamic_cast<TkyMainDatabase*>(&Context.Database->MainDatabase());
}

TPluginHost& TkyCall::Host() const {
  if (!Services.Host) throw TztEvaluatorError("The plug-in host is not connected.");
  return *Services.Host;
}

}  // namespace ky
