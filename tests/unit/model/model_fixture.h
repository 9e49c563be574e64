// A main database with an evaluator connected and conditions switched on, as the engine
// sets it up at start; registry and INI reads go to an in-memory store.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "expr/ky_evaluator.h"
#include "model/access.h"
#include "model/condition.h"
#include "model/database.h"
#include "model/store_reader.h"

namespace ky::test {

// Answers registry and INI reads from two maps that a test fills by hand, so variables can be
// tested without touching the machine. ModelFixture gives the database a pointer to one instance
// next to a real evaluator, and evaluation errors end up in a list of strings instead of being
// shown.
class FakeStoreReader : public TkyStoreReader {
public:
  std::string ReadRegistry(const std::string& key, const std::string& name, const std::string& def) override {
    reads.push_back("reg:" + key + "|" + name);
    auto it = registry.find(key + "|" + name);
    return it == registry.end() ? def : it->second;
  }
  std::string ReadIni(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& def) override {
    reads.push_back("ini:" + file + "|" + section + "|" + key);
    auto it = ini.find(file + "|" + section + "|" + key);
    return it == ini.end() ? def : it->second;
  }

  // Both maps use the joined request as the key, exact to the letter; a miss gives the caller's
  // default back.
  std::map<std::string, std::string> registry;  // "key|name"
  std::map<std::string, std::string> ini;       // "file|section|key"
  // Filled before the lookup, so a request that finds nothing is logged too.
  std::vector<std::string> reads;
};

class ModelFixture : public ::testing::Test {
protected:
  // The members below are built before this body runs, so the addresses taken here are of finished
  // objects.
  ModelFixture() {
    db->SetEvaluator(&evaluator);
    evaluator.ErrorReporter = [this](const std::string& caption, const std::string& message) {
      reports.push_back(caption + ": " + message);
    };
    db->ConditionsEnabled = true;
    db->StoreReader = &store;
  }

  // The list creates the variable; the returned pointer lets a test set further fields. Duplicate
  // names are not checked here.
  TkyVariable* AddVariable(TkyVariables& list, const std::string& name, const std::string& value,
                           const std::string& condition = {}) {
    auto* v = list.AddNew<TkyVariable>();
    v->Name = name;
    v->Value = value;
    v->Condition = condition;
    return v;
  }

  TkyEvaluator evaluator;
  std::unique_ptr<TkyMainDatabase> db = TkyMainDatabase::Create();
  FakeStoreReader store;
  std::vector<std::string> reports;
};

}  // namespace ky::test
