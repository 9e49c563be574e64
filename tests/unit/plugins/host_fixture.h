// The plug-in host over a small project, with copies of the scripted test plug-in as its
// libraries: under Windows the real kyscripted.dll copied under new names and loaded with
// LoadLibraryA; natively the same plug-in code linked into the test, behind fake libraries.
// The model's feature rules and script runner are the real ones; the event scripts of the
// sender tests, feature sizes, languages and the log are small stand-ins that record how the
// host calls them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "expr/ky_evaluator.h"
#include "model/access.h"
#include "model/condition.h"
#include "model/database.h"
#include "plugins/host.h"
#include "process_number.h"
#include "xml/text.h"

#ifdef _WIN32
#include "sys/win.h"
#include "plugins/hostplatform_win.h"
#else
#include "plugin_core.h"
#endif

namespace ky::test {

namespace fs = std::filesystem;

#ifdef _WIN32
inline constexpr char kSep = '\\';
#else
inline constexpr char kSep = '/';
#endif

#ifndef _WIN32
// Fake libraries: each load creates a fresh scripted plug-in in a slot, as a real load would.
namespace native {

class Env : public scripted::IPluginEnvironment {
public:
  explicit Env(std::string path) : path_(std::move(path)) {}
  std::string ModulePath() override { return path_; }
  [[noreturn]] void Raise() override { throw std::runtime_error("raised by the plug-in"); }

private:
  std::string path_;
};

struct Slot {
  std::unique_ptr<Env> env;
  std::unique_ptr<scripted::ScriptedPlugin> plugin;
};
inline constexpr int kSlots = 6;
inline Slot gSlots[kSlots];

template <int N>
KyInt32 KY_STDCALL Proc(KyInt32 m, const char* n, KyInt32 p, KyInt32 r) {
  return gSlots[N].plugin->EventProc(m, n, p, r);
}
template <int N>
void KY_STDCALL GetInfo(TPluginInfo* info) {
  gSlots[N].plugin->GetPluginInfo(info);
}
template <int N>
void KY_STDCALL SetStartup(const TStartupInfo* info) {
  gSlots[N].plugin->SetStartupInfo(info);
}

struct Thunks {
  TEventProc proc;
  TGetPluginInfoProc info;
  TSetStartupInfoProc startup;
};
template <int... N>
constexpr std::array<Thunks, sizeof...(N)> MakeThunks(std::integer_sequence<int, N...>) {
  return {Thunks{Proc<N>, GetInfo<N>, SetStartup<N>}...};
}
inline const auto kThunks = MakeThunks(std::make_integer_sequence<int, kSlots>());

}  // namespace native
#endif

inline std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

struct LogLine {
  std::string plugin;
  int32_t id = 0;
  std::string name;
  std::string params;
  std::string answer;
  std::string sent;
  std::string text;
};

class HostFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // The process number keeps the folder apart from the same test of another run on the machine.
    dir = (fs::temp_directory_path() /
           ("ky_host_" + std::to_string(ProcessNumber()) + "_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
              .string() +
          kSep;
    fs::remove_all(dir);
    fs::create_directories(dir);
    log = dir + "wizard.log";
#ifdef _WIN32
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string exe = self;
    dll = exe.substr(0, exe.find_last_of('\\') + 1) + "kyscripted.dll";
#endif
    db->SetEvaluator(&evaluator);
    // A built-in function first, as the function library puts its functions before any a
    // plug-in registers.
    evaluator.AddFunction("Builtin", 0, [](TztEvaluator&, const TztFunction&, const std::vector<std::string>&,
                                           TztContext&, std::string& result) { result = "built in"; });
    evaluator.ErrorReporter = [this](const std::string& caption, const std::string& message) {
      reports.push_back(caption + ": " + message);
    };
    db->ConditionsEnabled = true;
  }

  void TearDown() override {
    host().Plugins().UnloadAll();
    host().Detach();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The fixture's own host (as the engine context owns the engine's).
  TPluginHost& host() { return host_; }
  TPluginHost host_;

  // The log file's name inside a customconfig.
  std::string LogElement() const { return "<log file=\"" + XmlEscape(log) + "\"/>"; }
  // A plugin element whose customconfig holds the log and the rules.
  std::string Plugin(const std::string& id, const std::string& rules, const std::string& attributes = "") const {
    return "<plugin id=\"" + id + "\"" + attributes + "><customconfig>" + LogElement() + rules +
           "</customconfig></plugin>";
  }
  // A package prepared into dir + id, holding the plugin elements.
  std::string Package(const std::string& id, const std::string& plugins, const std::string& rest = "") const {
    return "<package id=\"" + id + "\" temppath=\"" + XmlEscape(PackageFolder(id)) + "\">" +
           (plugins.empty() ? "" : "<plugins>" + plugins + "</plugins>") + rest + "</package>";
  }
  std::string PackageFolder(const std::string& id) const { return dir + id + kSep; }
  // The folder of element `index` of a package.
  std::string ElementFolder(const std::string& package, int index) const {
    return PackageFolder(package) + "plugins\\" + std::to_string(index) + "\\";  // as the engine builds it
  }

  // Reads the project and attaches the host.
  void Project(const std::string& packages, const std::string& rest = "") {
    db->LoadFromString("<kyproject><packages>" + packages + "</packages>" + rest + "</kyproject>", "kyproject");
    Attach();
  }

  void Attach() {
#ifdef _WIN32
    THostPlatform platform = WindowsHostPlatform(mainWindow);
#else
    THostPlatform platform = PortableHostPlatform();
    platform.LoadLibrary = [this](const std::string& path) -> void* { return NativeLoad(path); };
    platform.GetExport = [](void* module, const char* name) -> void* {
      const auto& t = native::kThunks[reinterpret_cast<intptr_t>(module) - 1];
      if (std::string(name) == KY_GETPLUGININFO_EXPORT) return reinterpret_cast<void*>(t.info);
      if (std::string(name) == KY_SETSTARTUPINFO_EXPORT) return reinterpret_cast<void*>(t.startup);
      return nullptr;
    };
    platform.FreeLibrary = [](void* module) {
      native::Slot& slot = native::gSlots[reinterpret_cast<intptr_t>(module) - 1];
      slot.plugin.reset();
      slot.env.reset();
    };
    platform.FindLibraries = [this](const std::string& folder) {
      std::vector<std::string> found;
      for (const std::string& path : libraries)
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path.find_first_of("\\/", folder.size()) == std::string::npos)
          found.push_back(path);
      return found;
    };
#endif
    platform.ErrorBox = [this](const std::string& caption, const std::string& text, intptr_t owner) {
      boxes.push_back(caption + "|" + text + "|" + std::to_string(owner));
    };
    THostServices services = DefaultHostServices();
    services.RunEvents = [this](TkyMainDatabase&, TXMLObject* context, int32_t plugin, bool toAll,
                                TkyEventWhenHandle when, const std::string& eventID) {
      bool before = when == TkyEventWhenHandle::before_plugins;
      scriptCalls.push_back(std::string(before ? "before:" : "after:") + eventID);
      scriptThreads.push_back(std::this_thread::get_id());
      scriptContexts.push_back(context);
      auto it = scriptAnswers.find((before ? "before:" : "after:") + eventID);
      return it == scriptAnswers.end() ? 0 : it->second;
    };
    // The recorder stands for a script of every event.
    services.HasEvents = nullptr;
    services.FeatureSize = [this](TkyFeature* feature, bool onlyEnabled) {
      sizeCalls.push_back(feature->ID + (onlyEnabled ? "+" : "-"));
      return featureSizes[feature->ID];
    };
    services.LanguageList = [this] { return languages; };
    services.DeleteLogRecord = [this](const std::string& section, const std::string& key) {
      logDeletes.push_back(section + "|" + key);
    };
    services.AbortFlag = &abortFlag;
    host().Attach(db.get(), std::move(platform), std::move(services));
  }

  // Puts a copy of the scripted plug-in at `path`, optionally with a .pluginfo beside it.
  void AddLibrary(const std::string& path, const std::string& pluginfo = "") {
    fs::create_directories(fs::path(path).parent_path());
#ifdef _WIN32
    ASSERT_TRUE(CopyFileA(dll.c_str(), path.c_str(), FALSE)) << path;
#endif
    libraries.push_back(path);
    if (!pluginfo.empty()) std::ofstream(path.substr(0, path.rfind('.')) + ".pluginfo") << pluginfo;
  }
  // The library of element `index`: a copy named after the plug-in.
  void AddElementLibrary(const std::string& package, int index, const std::string& name,
                         const std::string& pluginfo = "") {
    AddLibrary(ElementFolder(package, index) + name + ".dll", pluginfo);
  }

  TkyPackage* PackageByID(const std::string& id) const { return db->Packages->FindPackage(id); }

  std::vector<LogLine> ReadLog() const {
    std::vector<LogLine> lines;
    std::ifstream in(log, std::ios::binary);
    for (std::string text; std::getline(in, text);) {
      if (!text.empty() && text.back() == '\r') text.pop_back();
      LogLine line;
      line.text = text;
      auto field = [&](const std::string& key) -> std::string {
        size_t at = text.find(" " + key + "=");
        if (text.compare(0, key.size() + 1, key + "=") == 0) at = 0;
        else if (at == std::string::npos) return {};
        else ++at;
        at += key.size() + 1;
        size_t end = text.find(' ', at);
        if (key == "params" || key == "sent") end = text.find("] ", at) == std::string::npos ? text.size()
                                                                                          : text.find("] ", at) + 1;
        return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      };
      line.plugin = field("plugin");
      line.id = std::atoi(field("id").c_str());
      line.name = field("name");
      line.params = field("params");
      line.answer = field("answer");
      size_t sent = text.find(" sent=[");
      if (sent != std::string::npos) line.sent = text.substr(sent + 7, text.rfind(']') - sent - 7);
      lines.push_back(line);
    }
    return lines;
  }
  // "plugin:name" of every logged message, in order.
  std::vector<std::string> Received() const {
    std::vector<std::string> out;
    for (const LogLine& l : ReadLog()) out.push_back(l.plugin + ":" + l.name);
    return out;
  }
  // The logged lines of one message name.
  std::vector<LogLine> LinesOf(const std::string& name) const {
    std::vector<LogLine> out;
    for (const LogLine& l : ReadLog())
      if (l.name == name) out.push_back(l);
    return out;
  }

  std::string dir, log, dll;
  void* mainWindow = nullptr;
  TkyEvaluator evaluator;
  std::unique_ptr<TkyMainDatabase> db = TkyMainDatabase::Create();
  std::vector<std::string> libraries;
  std::vector<std::string> reports, boxes, scriptCalls, logDeletes;
  std::vector<std::thread::id> scriptThreads;
  std::vector<TXMLObject*> scriptContexts;
  std::map<std::string, int32_t> scriptAnswers;
  std::map<std::string, int32_t> featureSizes;
  std::vector<std::string> sizeCalls;  // "before:NAME" / "after:NAME"
  std::vector<std::pair<std::string, std::string>> languages;
  bool abortFlag = false;

#ifndef _WIN32
  void* NativeLoad(const std::string& path) {
    if (std::find(libraries.begin(), libraries.end(), path) == libraries.end()) return nullptr;
    for (int i = 0; i < native::kSlots; ++i) {
      native::Slot& slot = native::gSlots[i];
      if (slot.plugin) continue;
      slot.env = std::make_unique<native::Env>(path);
      slot.plugin = std::make_unique<scripted::ScriptedPlugin>(*slot.env, native::kThunks[i].proc);
      return reinterpret_cast<void*>(static_cast<intptr_t>(i + 1));
    }
    return nullptr;
  }
#endif
};

}  // namespace ky::test
