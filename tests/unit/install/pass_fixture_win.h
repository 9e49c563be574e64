// The item passes on the real system under Wine: a main database with one component "Core",
// the real install actions and install log, a scratch folder of the test's own, a registry key
// of the test's own (HKCU\Software\KyPassTest\<test name>, in the variable "Root"), and a pass
// host that records the events, the progress and the error messages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "expr/ky_evaluator.h"
#include "install/installactions.h"
#include "install/installlog.h"
#include "install/installsystem.h"
#include "install/passhost.h"
#include "model/access.h"
#include "model/condition.h"
#include "model/database.h"
#include "model/item_classes.h"
#include "sys/fileinfo.h"
#include "sys/fileutils.h"
#include "sys/inicache.h"
#include "sys/paths.h"
#include "sys/registry.h"
#include "sys/scratch.h"
#include "sys/win.h"

namespace ky::test {

// The events as text: "items+ 1", "item+ 1|HKCU\...|name|value|0|0", "item- ...", "items- 1".
class RecordingHost : public TPassHost {
public:
  int32_t BeforeItems(int32_t group) override {
    events.push_back("items+ " + std::to_string(group));
    return vetoGroup == group ? 1 : 0;
  }
  void AfterItems(int32_t group) override { events.push_back("items- " + std::to_string(group)); }
  int32_t NewItemBlock(const TItemValues& values) override {
    std::string text;
    for (const auto& v : values) {
      if (!text.empty()) text += '|';
      text += std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::to_string(std::get<int32_t>(v));
    }
    blocks[++lastBlock] = text;
    return lastBlock;
  }
  int32_t BeforeItem(int32_t block) override {
    events.push_back("item+ " + blocks[block]);
    for (const auto& v : vetoes)
      if (blocks[block].find(v) != std::string::npos) return 1;
    return 0;
  }
  void AfterItem(int32_t block) override { events.push_back("item- " + blocks[block]); }
  void FreeItemBlock(int32_t block) override { blocks.erase(block); }
  void AddProgressUnit() override { ++units; }
  void Progress(const std::string& what, const std::string& item) override { progress.push_back(what + "|" + item); }
  void ShowStatus(const std::string& text) override { events.push_back("status " + text); }
  void HideStatus() override { events.push_back("status-"); }
  std::string EngineString(int n) override { return "S" + std::to_string(n); }
  void Error(const std::string& text) override { errors.push_back(text); }
  void* OwnerWindow() override { return nullptr; }
  bool StopFlag() override { return stop; }

  // Items whose block text holds one of these are vetoed.
  std::vector<std::string> vetoes;
  int32_t vetoGroup = -1;
  bool stop = false;
  std::vector<std::string> events, progress, errors;
  int units = 0;
  std::map<int32_t, std::string> blocks;
  int32_t lastBlock = 0;
};

// Every file and folder below a folder with its bytes, and every key below a registry key
// with every value's type and bytes.
using PrefixSnapshot = std::map<std::string, std::string>;

inline void SnapshotKey(HKEY root, const std::string& path, PrefixSnapshot& s) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | RegViewFlag(), &k) != ERROR_SUCCESS) return;
  s["key " + UpperCase(path)] = "";
  for (DWORD i = 0;; ++i) {
    char name[16384];
    DWORD nameSize = sizeof name, type = 0, size = 0;
    if (RegEnumValueA(k, i, name, &nameSize, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::string data(size, '\0');
    nameSize = sizeof name;
    RegEnumValueA(k, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    data.resize(size);
    s["value " + UpperCase(path) + "|" + name] = std::to_string(type) + ":" + data;
  }
  std::vector<std::string> subkeys;
  for (DWORD i = 0;; ++i) {
    char name[1024];
    DWORD nameSize = sizeof name;
    if (RegEnumKeyExA(k, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.emplace_back(name, nameSize);
  }
  RegCloseKey(k);
  for (const auto& sub : subkeys) SnapshotKey(root, path + "\\" + sub, s);
}

inline PrefixSnapshot TakeSnapshot(const std::string& folder, HKEY root, const std::string& key) {
  PrefixSnapshot s;
  WalkFolder(folder, "*", nullptr, nullptr, true,
             [&](const std::string& p, const DirEntry&, void*, bool&) {
               std::string content;
               LoadFile(p, content);
               s["file " + UpperCase(p)] = content;
             },
             [&](const std::string& p, const DirEntry&, void*, bool&) { s["dir " + UpperCase(p)] = ""; });
  SnapshotKey(root, key, s);
  return s;
}

// The differences of two snapshots as text (empty when equal).
inline std::string SnapshotDiff(const PrefixSnapshot& before, const PrefixSnapshot& after) {
  std::string d;
  for (const auto& [k, v] : before) {
    auto it = after.find(k);
    if (it == after.end())
      d += "missing: " + k + "\n";
    else if (it->second != v)
      d += "changed: " + k + "\n";
  }
  for (const auto& [k, v] : after)
    if (!before.count(k)) d += "left behind: " + k + "\n";
  return d;
}

class PassFixture : public ::testing::Test {
protected:
  PassFixture() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    rootPath = std::string("Software\\KyPassTest\\") + info->test_suite_name() + "." + info->name();
    root = "HKCU\\" + rootPath;
    DeleteKey(root, true);
    system->CreateKey("HKCU\\Software\\KyPassTest");  // shared parent of every test's key
    db->SetEvaluator(&evaluator);
    evaluator.ErrorReporter = [this](const std::string& caption, const std::string& message) {
      errors().push_back(caption + ": " + message);
    };
    db->ConditionsEnabled = true;
    db->TempBackupPath = scratch / "bak\\";
    CreateFolder(db->TempBackupPath);
    SetVariable(db.get(), "InstallMode", "0");
    SetVariable(db.get(), "Root", root);
    SetVariable(db.get(), "Scratch", RemoveBackslash(scratch.path()));
    log.SetDatabase(db.get());
    actions->Attach(db.get(), system.get(), &log);
    core = db->Components->AddNew<TkyComponent>();
    core->SetID("Core");
  }
  ~PassFixture() override {
    cache.ReleaseAll();
    DeleteKey(root, true);
  }
  std::vector<std::string>& errors() { return host.errors; }

  // The log started as the installation starts it: its folder and the file recorded, logging on.
  void StartLog(const std::string& path) {
    log.SetPath(path);
    actions->ForceFolders(ExtractFilePath(path), true, "");
    actions->AddFileAction(path, TkyFlags{TkyFlag::dont_log}, "", false);
    log.EnableLog();
  }
  // The log's text after WriteLog.
  std::string LogText() {
    actions->WriteLog();
    cache.ReleaseAll();
    std::string text;
    LoadFile(log.Path(), text);
    return text;
  }
  PrefixSnapshot Snapshot() {
    cache.ReleaseAll();
    return TakeSnapshot(scratch.path(), HKEY_CURRENT_USER, rootPath);
  }

  TkyEvaluator evaluator;
  std::unique_ptr<TkyMainDatabase> db = TkyMainDatabase::Create();
  ScratchFolder scratch;
  // The Windows system; its COM registration is not connected (these passes register no
  // server: a call would raise).
  TIniCache cache;
  std::unique_ptr<TInstallSystem> system = CreateWindowsInstallSystem(cache, {});
  TInstallLog log{*system};
  std::unique_ptr<TInstallActions> actions = TInstallActions::Create();
  RecordingHost host;
  TPassContext ctx{db.get(), *actions, log, host};
  TkyComponent* core = nullptr;
  std::string root, rootPath;
};

}  // namespace ky::test
