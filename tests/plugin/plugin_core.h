// The scripted test plug-in without its Windows shell: everything but the DLL entry, the
// exports and the raising of a system exception, so it also runs in native tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kyplugin.h"
#include "rules.h"

namespace ky::scripted {

class IPluginEnvironment {
public:
  virtual ~IPluginEnvironment() = default;
  virtual std::string ModulePath() = 0;  // full path of the plug-in's library
  // Raises the exception the "raise" action asks for; does not return.
  [[noreturn]] virtual void Raise() = 0;
  // Calls callback once, ms milliseconds from now, on this thread while it handles window
  // messages (the "later" action). Environments without a message loop never call it.
  virtual void After(int32_t ms, std::function<void()> callback) {}
};

class ScriptedPlugin {
public:
  // eventProc is the exported-side thunk that calls this object's EventProc.
  ScriptedPlugin(IPluginEnvironment& env, TEventProc eventProc);

  void GetPluginInfo(TPluginInfo* info);
  void SetStartupInfo(const TStartupInfo* info);
  int32_t EventProc(int32_t message, const char* name, int32_t params, int32_t result);

  const std::string& Name() const { return load_.name; }

private:
  struct Value {
    char type;  // 's', 'i', 'b'
    std::string text;
  };
  struct Record;  // what one received message produced

  void LoadConfig();
  int32_t Send(Record& rec, const std::string& message, const std::vector<Value>& values,
               bool wantResult, bool broadcast, bool destroy, int32_t target);
  void RunAction(const XmlNode& action, Record& rec, int32_t result);
  void RunLater(const std::vector<XmlNode>& actions);
  std::string ParamText(int32_t block, int32_t index);
  std::string FormatBlock(int32_t block);
  void WriteLog(const std::string& line);

  IPluginEnvironment& env_;
  TEventProc eventProc_;
  LoadInfo load_;
  TStartupInfo si_{};
  bool started_ = false;
  bool configLoaded_ = false;
  Config config_;
  std::string configError_;
  Substitutions subs_;
};

}  // namespace ky::scripted
