// An in-memory main database or package for the expression tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "expr/context.h"
#include "expr/text.h"

namespace ky::test {

// Variables are looked up in this context first and then in the main one, while language texts,
// plug-in ids and the evaluator come from Root() alone. Texts or plug-ins put into a package
// context are therefore not found.
class FakeContext : public TkyContext {
public:
  struct Variable {
    std::string name;
    std::string value;
    bool dontParse = false;
    bool dontParseIdentifiers = false;
    bool calcExpression = false;
  };
  struct Text {
    std::string lngID, pluginID, key, text;
  };

  // A package context when `main` is given, else a main database.
  explicit FakeContext(FakeContext* main = nullptr) : main_(main) {}

  // Appends without looking for the name. Find returns the first match, so a second Set of the
  // same name stays hidden behind the first.
  void Set(const std::string& name, const std::string& value) { variables.push_back({name, value}); }
  // The pointer goes into the vector, so adding a variable may invalidate it.
  const Variable* Find(const std::string& name) const {
    for (const Variable& v : variables) {
      if (SameText(v.name, name)) return &v;
    }
    return nullptr;
  }
  std::string Value(const std::string& name) const {
    const Variable* v = Find(name);
    return v ? v->value : "<none>";
  }

  TkyContext& MainDatabase() override { return main_ ? *main_ : *this; }

  bool FindVariable(const std::string& name, TkyVariableValue& out) override {
    const Variable* v = Find(name);
    if (!v && main_) return main_->FindVariable(name, out);
    if (!v) return false;
    out.Value = v->value;
    out.DontParse = v->dontParse;
    out.DontParseIdentifiers = v->dontParseIdentifiers;
    out.CalcExpression = v->calcExpression;
    return true;
  }

  // Overwrites the nearest variable of that name and keeps its flags. A name found nowhere is
  // created in the main database, even when a package stores it.
  void StoreVariable(const std::string& name, const std::string& value) override {
    for (FakeContext* c = this; c; c = c->main_) {
      for (Variable& v : c->variables) {
        if (SameText(v.name, name)) {
          v.value = value;
          return;
        }
      }
    }
    Root().Set(name, value);
  }

  bool FindLanguageText(const std::string& lngID, const std::string& pluginID, const std::string& key,
                        std::string& text) override {
    for (const Text& t : Root().texts) {
      if (SameText(t.lngID, lngID) && SameText(t.pluginID, pluginID) && SameText(t.key, key)) {
        text = t.text;
        return true;
      }
    }
    return false;
  }

  std::string PluginID(int32_t pluginContext) override {
    auto it = Root().plugins.find(pluginContext);
    return it == Root().plugins.end() ? std::string() : it->second;
  }

  TkyEvaluator* Evaluator() override { return Root().evaluator; }

  // Goes up one step only, so `main` must itself be a main database.
  FakeContext& Root() { return main_ ? *main_ : *this; }

  std::vector<Variable> variables;
  std::vector<Text> texts;
  std::map<int32_t, std::string> plugins;
  TkyEvaluator* evaluator = nullptr;

private:
  // Not owned; it must outlive this context.
  FakeContext* main_;
};

}  // namespace ky::test
