// A small stand-in for the engine's sender and commands, with a real block store and name
// register of its own behind the real entry points: enough to drive plug-ins through TStartupInfo in tests.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "kyplugin.h"
#include "plugins/enginehost.h"
#include "plugins/messagestore.h"
#include "plugins/msgparams.h"
#include "plugins/startupinfo.h"

namespace ky::test {

// Unless the engine has a guard, proc is called without a check, so a plug-in that is to receive
// events needs one.
struct FakePlugin {
  int32_t id = 0;
  std::string name;
  std::string customConfig;  // empty: the plug-in has none
  TEventProc proc = nullptr;
};

struct FakeFeature {
  std::string id, name, parent;
};

// Answers commands from its own maps and lists and passes other messages to the plug-ins in the
// order they were added. The constructor hands the object to InitStartupInfo and the destructor
// takes the host away again, so plug-ins must not call the entry points after the engine is gone.
// Tests fill the public fields first and read the recorded commands, scripts and counters
// afterwards.
class FakeEngine : public IEngineHost {
public:
  FakeEngine() { InitStartupInfo(this); }
  ~FakeEngine() override { SetEngineHost(nullptr); }

  // Its own blocks and names, as the engine's host owns them.
  TkyMessageParamsBlocks& Blocks() override { return blocks; }
  TMessageStore& Names() override { return names; }
  TkyMessageParamsBlocks blocks;
  TMessageStore names;

  // Ids count from 1, which leaves 0 free to stand for the engine as the sender.
  int32_t AddPlugin(const std::string& name, const std::string& config, TEventProc proc) {
    plugins.push_back({static_cast<int32_t>(plugins.size()) + 1, name, config, proc});
    return plugins.back().id;
  }

  // Sends an event from the engine (sender 0).
  int32_t Event(int32_t message, int32_t params = 0, int32_t result = 0, bool broadcast = false,
                bool destroy = false) {
    return Send(0, message, params, result, broadcast, destroy);
  }

  // A command is answered by the model and reaches no plug-in; any other message is an event and
  // goes through the list.
  int32_t Send(int32_t sender, int32_t message, int32_t params, int32_t result, bool broadcast,
               bool destroy) override {
    int32_t answer = 0;
    if (TMessageStore::IsCommand(message)) {
      answer = Command(sender, message, params, result);
    } else {
      std::string name = names.NameOf(message);
      TMessageScope scope(blocks, params, result);
      bool failed = false;
      for (const FakePlugin& p : plugins) {
        // A plug-in does not receive the event it sent itself.
        if (p.id == sender) continue;
        if (!Deliver(p, message, name, params, result, answer)) {
          failed = true;  // the plug-in raised: the rest is skipped
          break;
        }
        // Without broadcast the first non-zero answer ends the delivery: with answers 0, 3 and 5
        // waiting in three plug-ins, the third is not called and the result is 3. A broadcast goes
        // on whatever the answers are.
        if (!broadcast && answer != 0) break;
      }
      // A raised exception gives 1 even for a broadcast, whose answer is otherwise always 0.
      if (failed) answer = 1;
      else if (broadcast) answer = 0;  // no after-scripts here
    }
    // The parameters are destroyed after the delivery, since the plug-ins read them through the
    // handle. The result block is left to the caller.
    if (destroy) blocks.DestroyBlock(params);
    return answer;
  }

  // Delivers to one plug-in by id. An unknown id or a message without a registered name gives 0
  // and calls nobody, but the parameters are still destroyed when asked. Unlike Send, it does not
  // turn commands over to the model.
  int32_t SendToPlugin(int32_t target, int32_t message, int32_t params, int32_t result,
                       bool destroy) override {
    int32_t answer = 0;
    std::string name = names.NameOf(message);
    for (const FakePlugin& p : plugins) {
      if (p.id != target || name.empty()) continue;
      TMessageScope scope(blocks, params, result);
      if (!Deliver(p, message, name, params, result, answer)) answer = 1;
    }
    if (destroy) blocks.DestroyBlock(params);
    return answer;
  }

  void EntryPointFailed(std::exception_ptr) override { ++entryFailures; }

  // What the engine's command handlers would do, on a small model.
  int32_t Command(int32_t sender, int32_t message, int32_t params, int32_t result) {
    TkyMessageParamsBlocks& b = blocks;
    std::string p0 = b.GetStr(params, 0), p1 = b.GetStr(params, 1);
    // Recorded before the command is carried out, so refused and unknown commands are listed too,
    // each as its name with the sender's id in parentheses.
    commands.push_back(names.NameOf(message) + "(" + std::to_string(sender) + ")");
    switch (message) {
      case CM_GETPCCUSTOMCONFIG:
        for (const FakePlugin& p : plugins)
          if (p.id == sender && !p.customConfig.empty()) b.AddStr(result, p.customConfig);
        return 0;
      // An unknown variable reads as an empty string with the answer 0, and the lookup leaves an
      // empty entry for it in the map.
      case CM_GETVARIABLE: b.AddStr(result, variables[p0]); return 0;
      case CM_SETVARIABLE: variables[p0] = p1; return 0;
      // The state is stored only for a feature in the list; any other id gives -1 and leaves the
      // states unchanged.
      case CM_SETFEATURESTATE:
        for (const FakeFeature& f : features)
          if (f.id == p0) {
            featureStates[p0] = b.GetInt(params, 1);
            return 0;
          }
        return -1;
      case CM_SETINSTALLTYPE: installType = p0; return 0;
      case CM_SETPASSWORD:
        if (p0 != "secret") return 1;
        password = p0;
        return 0;
      // An empty id asks for the first feature. The last value appended is the id of the next one,
      // empty at the end, so a caller can walk the list: with A and B, "" gives A and names B,
      // then B gives an empty next id.
      case CM_GETFEATURE: {
        size_t i = 0;
        if (!p0.empty()) {
          while (i < features.size() && features[i].id != p0) ++i;
          if (i == features.size()) return -1;
        }
        if (features.empty()) return -1;
        const FakeFeature& f = features[i];
        b.AddStr(result, f.id);
        b.AddStr(result, f.name);
        // The model has no value for this place or the next, but both are filled so that the
        // parent and the next id keep their positions.
        b.AddStr(result, "");
        b.AddBool(result, false);
        b.AddStr(result, f.parent);
        b.AddStr(result, i + 1 < features.size() ? features[i + 1].id : "");
        return 0;
      }
      case CM_CALCEXPRESSION: b.AddStr(result, "value of " + p0 + " extra " + std::to_string(b.GetInt(params, 1))); return 0;
      case CM_CALCBOOLEXPRESSION: return p0 == "1" ? 1 : 0;
      case CM_CALCACTIONS: scripts.push_back(p0); b.AddStr(result, "5"); return 0;
      case CM_PARSETEXT: b.AddStr(result, "parsed " + p0); return 0;
      // Numbers run from 1, and a function registered twice gets a second number, as names are not
      // compared.
      case CM_REGISTERFUNCTION: return ++functions;
      default: return 0;
    }
  }

  std::vector<FakePlugin> plugins;
  std::map<std::string, std::string> variables;
  std::map<std::string, int32_t> featureStates;
  std::vector<FakeFeature> features;
  std::vector<std::string> commands;
  std::vector<std::string> scripts;
  std::string installType, password;
  int32_t functions = 0;
  int entryFailures = 0;
  int raised = 0;
  // How a plug-in's exception is contained: natively a C++ exception, under Windows a
  // structured one (the Wine test sets this).
  // It returns false when the plug-in raised.
  std::function<bool(const FakePlugin&, int32_t, const std::string&, int32_t, int32_t, int32_t&)> guard;

private:
  // Calls the plug-in through the guard when one is set, otherwise directly. When the plug-in
  // raises, the direct call leaves answer as the previous plug-in set it, so both callers put 1
  // there themselves. An exception not derived from std::exception passes through the direct call.
  bool Deliver(const FakePlugin& p, int32_t message, const std::string& name, int32_t params,
               int32_t result, int32_t& answer) {
    bool ok = true;
    if (guard) {
      ok = guard(p, message, name, params, result, answer);
    } else {
      try {
        answer = p.proc(message, name.c_str(), params, result);
      } catch (const std::exception&) {
        ok = false;
      }
    }
    if (!ok) ++raised;
    return ok;
  }
};

}  // namespace ky::test
