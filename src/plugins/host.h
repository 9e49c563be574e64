// The plug-in host: delivery of messages through the event scripts and the plug-ins, the
// carrying of sends from other threads to the main thread, the commands plug-ins send, and
// functions that plug-ins implement for the expression evaluator.
//
// The engine has one host, in the engine context. The driver attaches the main database once
// it has read it, before the first plug-in is loaded:
//     engine.host.Attach(database, platform, services);
// Attach fills the master TStartupInfo with this host (the one pointer through which the
// plug-ins' entry points reach the engine; Detach clears it), connects the event variables of
// its block store, the plug-in identifiers of the database and the evaluator's plug-in
// functions. The host owns the run's parameter blocks and message names.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "plugins/enginehost.h"
#include "plugins/hostplatform.h"
#include "plugins/hostservices.h"
#include "plugins/messagestore.h"
#include "plugins/msgparams.h"
#include "plugins/pluginlist.h"

namespace ky {

struct TztFunction;
struct TkyEvalContext;

class TPluginHost : public IEngineHost, public IEventVariables {
public:
  TPluginHost();
  ~TPluginHost() override;
  TPluginHost(const TPluginHost&) = delete;
  TPluginHost& operator=(const TPluginHost&) = delete;

  // Connects the host to the main database and the engine (see the top of this file).
  void Attach(TkyMainDatabase* database, THostPlatform platform, THostServices services);
  // Disconnects it again (the database is about to be freed).
  void Detach();

  TkyMainDatabase* Database() const { return database_; }
  // The parameter blocks and message names of this engine (IEngineHost).
  TkyMessageParamsBlocks& Blocks() override { return blocks_; }
  TMessageStore& Names() override { return names_; }
  TPluginList& Plugins() { return plugins_; }
  THostPlatform& Platform() { return platform_; }
  THostServices& Services() { return services_; }

  // Delivers a message: a command is performed; anything else goes to the before-scripts,
  // every plug-in but the sender in load order and the after-scripts. Without Broadcast the
  // first nonzero answer ends the delivery; with it, the answer is the after-scripts'. The
  // params block is destroyed afterwards when destroyParams is set, whatever happened. From
  // a thread other than the main thread the send is carried over to the main thread.
  int32_t Send(int32_t sender, int32_t message, int32_t params, int32_t result, bool broadcast,
               bool destroyParams) override;
  // The message to one plug-in only (no scripts, no commands); 0 when the number has no name.
  // From another thread it is carried over to the main thread like Send.
  int32_t SendToPlugin(TPlugin& plugin, int32_t message, int32_t params, int32_t result, bool destroyParams);
  // SendToPlugin of the plug-in with number target; 0 when there is none.
  int32_t SendToPlugin(int32_t target, int32_t message, int32_t params, int32_t result,
                       bool destroyParams) override;
  int32_t SendEvent(int32_t event, int32_t params, int32_t result, bool destroyParams, bool broadcast) {
    return Send(0, event, params, result, broadcast, destroyParams);
  }
  int32_t SendNamed(const std::string& name, int32_t params, int32_t result, bool destroyParams, bool broadcast);
  // Sets the abort flag and broadcasts EV_ABORTINSTALL.
  void Abort();
  // True for an event that nothing could receive now: no plug-in is loaded and the main
  // database has no script of it. Its send does nothing but destroy the params block.
  bool Unheard(int32_t message) const;

  // Performs message as a command when it is one (256 to 284): true, with the answer set.
  bool HandleCommand(int32_t sender, int32_t message, int32_t params, int32_t& answer, int32_t result);

  // The delivery of a send carried over from another thread (on the main thread); frees it.
  int32_t DeliverCrossThreadSend(TCrossThreadSend* send);

  // The engine-wide abort flag.
  bool AbortFlag() const { return *abortFlag_; }
  void SetAbortFlag(bool value) { *abortFlag_ = value; }

  void EntryPointFailed(std::exception_ptr error) override;

  // IEventVariables: "EventParams" and "EventResult" of the main database.
  std::string GetEventVariable(const std::string& name) override;
  void SetEventVariable(const std::string& name, const std::string& value) override;

  // The owner window for the engine's boxes: the answer to CM_GETACTIVEWINDOW.
  intptr_t ActiveWindow();

  // Computes a function a plug-in registered: EV_CALCFUNCTION to its owner alone.
  void CallPluginFunction(const TztFunction& function, const std::vector<std::string>& arguments,
                          TkyEvalContext& context, std::string& result);

private:
  friend class TPluginList;

  bool OffMainThread() const;
  int32_t SendToMainThread(bool toPlugin, int32_t sender, int32_t message, int32_t params, int32_t result,
                           bool broadcast, bool destroyParams);
  int32_t Deliver(int32_t sender, int32_t message, int32_t params, int32_t result, bool broadcast);
  int32_t RunScripts(int32_t sender, TXMLObject* context, const std::string& name, bool broadcast,
                     bool before);
  // EventProc of the plug-in under the guard; false when the plug-in raised (or an entry
  // point it called failed), after the "Warning!" box.
  bool CallEventProc(TPlugin& plugin, int32_t message, const std::string& name, int32_t params,
                     int32_t result, int32_t& answer);
  void PluginRaised(TPlugin& plugin, const std::string& messageName);
  TXMLObject* ContextOf(int32_t sender) const;

  // First, so that they outlive the plug-ins (which may still use blocks while they unload).
  TkyMessageParamsBlocks blocks_;
  TMessageStore names_;
  TkyMainDatabase* database_ = nullptr;
  THostPlatform platform_;
  THostServices services_;
  TPluginList plugins_;
  bool ownAbortFlag_ = false;
  bool* abortFlag_ = &ownAbortFlag_;
  bool windowsPrepared_ = false;  // the platform's PrepareWindows has run
};

}  // namespace ky
