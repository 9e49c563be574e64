/*
 * Carries a message from its sender to the event scripts and plug-ins and brings back one answer.
 * Send moves a worker's call to the main thread, tries the message as a command, and then lets
 * Deliver run before-scripts, plug-ins and after-scripts inside one message scope. SendToPlugin
 * skips the scripts but shares CallEventProc, where an exception becomes a failed call. Attach
 * installs hooks that capture the host in the database, so Detach has to run while that database
 * still exists.
 */
#include "plugins/host.h"

#include <memory>

#include "expr/ky_evaluator.h"
#include "model/access.h"
#include "plugins/buildblock.h"
#include "plugins/events.h"
#include "plugins/startupinfo.h"

namespace ky {

namespace {

// An exception an entry point caught while a plug-in's EventProc was running on this thread;
// it counts as an exception out of the plug-in once EventProc has returned.
struct DeliveryFrame {
  std::exception_ptr failure;
};
// The innermost delivery on this thread, null while no plug-in runs. CallEventProc saves and
// restores it, so nested sends behave as a stack and a failure is charged to the plug-in running
// at that moment.
thread_local DeliveryFrame* tDelivery = nullptr;

// Destroys the params block when the send ends, whatever the outcome.
class ParamsDestroyer {
public:
  ParamsDestroyer(TkyMessageParamsBlocks& blocks, int32_t params, bool destroy)
      : blocks_(blocks), params_(params), destroy_(destroy) {}
  ~ParamsDestroyer() {
    if (destroy_) blocks_.DestroyBlock(params_);
  }
  // A copy would destroy the same block a second time.
  ParamsDestroyer(const ParamsDestroyer&) = delete;
  ParamsDestroyer& operator=(const ParamsDestroyer&) = delete;

private:
  TkyMessageParamsBlocks& blocks_;
  int32_t params_;
  bool destroy_;
};

struct EventCall {
  TEventProc proc;
  int32_t message;
  const char* name;
  int32_t params;
  int32_t result;
  int32_t answer;
};

// Adapts EventProc to the fn(void*) shape CallGuarded takes; arguments and answer travel in the
// EventCall on the caller's stack.
void InvokeEventProc(void* arg) {
  EventCall* call = static_cast<EventCall*>(arg);
  call->answer = call->proc(call->message, call->name, call->params, call->result);
}

}  // namespace

TPluginHost::TPluginHost()
    : platform_(PortableHostPlatform()), services_(DefaultHostServices()), plugins_(*this) {}

TPluginHost::~TPluginHost() {
  if (database_) Detach();
}

void TPluginHost::Attach(TkyMainDatabase* database, THostPlatform platform, THostServices services) {
  database_ = database;
  platform_ = std::move(platform);
  // CallEventProc calls this pointer without a test, so it must not stay null.
  if (!platform_.CallGuarded) platform_.CallGuarded = CallGuardedPortable;
  // The new platform brings its own PrepareWindows, which has to run before its first event other
  // than EV_LOAD.
  windowsPrepared_ = false;
  services_ = std::move(services);
  // When the services supply a flag, host and engine share that one variable, so it must outlive
  // its use here.
  abortFlag_ = services_.AbortFlag ? services_.AbortFlag : &ownAbortFlag_;
  blocks_.SetEventVariables(this);
  InitStartupInfo(this);
  if (database_) {
    database_->PluginIDResolver = [this](int32_t id) {
      TPlugin* plugin = plugins_.FindPluginByID(id);
      return plugin ? plugin->Name() : std::string();
    };
    database_->OnFeatureStateChanged = [this](TkyFeature* feature) {
      if (feature) FeatureStateChanged(*this, *feature);
    };
    database_->OnInstallTypeChanged = [this](TkyInstallType* type) {
      if (type) InstallTypeChanged(*this, *type);
    };
    if (TkyEvaluator* evaluator = database_->Evaluator())
      evaluator->PluginFunctionCaller = [this](const TztFunction& f, const std::vector<std::string>& args,
                                               TkyEvalContext& ctx, std::string& result) {
        CallPluginFunction(f, args, ctx, result);
      };
  }
}

void TPluginHost::Detach() {
  blocks_.SetEventVariables(nullptr);
  SetEngineHost(nullptr);
  if (database_) {
    database_->PluginIDResolver = nullptr;
    database_->OnFeatureStateChanged = nullptr;
    database_->OnInstallTypeChanged = nullptr;
    if (TkyEvaluator* evaluator = database_->Evaluator()) evaluator->PluginFunctionCaller = nullptr;
  }
  database_ = nullptr;
}

TXMLObject* TPluginHost::ContextOf(int32_t sender) const {
  if (TkyPackage* package = plugins_.PackageOf(sender)) return package;
  return database_;
}

bool TPluginHost::OffMainThread() const {
  return platform_.SendToMainThread && platform_.IsMainThread && !platform_.IsMainThread();
}

bool TPluginHost::Unheard(int32_t message) const {
  // The fixed events only: commands are performed by the engine, and a registered name may
  // be one the engine answers.
  if (message <= 0 || message >= 256 || plugins_.SharedCount() != 0) return false;
  // Without plug-ins and without a database there are no scripts either.
  if (!database_) return true;
  // If HasEvents is not supplied, the message counts as heard and takes the full path.
  return services_.HasEvents && !services_.HasEvents(*database_, names_.NameOf(message));
}

int32_t TPluginHost::SendToMainThread(bool toPlugin, int32_t sender, int32_t message, int32_t params, int32_t result,
                                      bool broadcast, bool destroyParams) {
  // Lives in this stack frame while the main thread writes to it, which works only because
  // SendToMainThread waits for the delivery.
  std::exception_ptr error;
  auto* send = new TCrossThreadSend;
  send->Record = {sender, message, params, result, static_cast<uint8_t>(broadcast ? 1 : 0),
                  static_cast<uint8_t>(destroyParams ? 1 : 0)};
  send->ToPlugin = toPlugin;
  send->Host = this;
  send->Error = &error;
  int32_t answer = platform_.SendToMainThread(send);  // the main thread frees the record
  if (error) std::rethrow_exception(error);
  return answer;
}

int32_t TPluginHost::Send(int32_t sender, int32_t message, int32_t params, int32_t result, bool broadcast,
                          bool destroyParams) {
  if (OffMainThread()) {
    // A worker's send that no one could hear is not carried to the main thread: the delivery
    // there would answer 0 with nothing run (the round trip is most of a file's cost).
    if (!Unheard(message)) return SendToMainThread(false, sender, message, params, result, broadcast, destroyParams);
    // The shortcut still owes the caller the destruction of the block. A carried send leaves that
    // to the main thread, so the block is destroyed once on either path.
    ParamsDestroyer destroy(blocks_, params, destroyParams);
    return 0;
  }
  ParamsDestroyer destroy(blocks_, params, destroyParams);
  int32_t answer = 0;
  if (HandleCommand(sender, message, params, answer, result)) return answer;
  return Deliver(sender, message, params, result, broadcast);
}

int32_t TPluginHost::Deliver(int32_t sender, int32_t message, int32_t params, int32_t result, bool broadcast) {
  const std::string name = names_.NameOf(message);
  // Stays open until the after-scripts have run, so scripts and plug-ins work with the same params
  // and result.
  TMessageScope scope(blocks_, params, result);
  TXMLObject* context = ContextOf(sender);
  int32_t answer = RunScripts(sender, context, name, broadcast, true);
  // If the before-scripts answer 0 and two plug-ins answer 0 and 5, a plain send stops and returns
  // 5. A broadcast carries on, drops the 5 and returns what the after-scripts answer.
  if (!broadcast && answer != 0) return answer;
  // By index: a plug-in may be loaded or removed while an earlier one handles the message.
  for (size_t i = 0; i < plugins_.Count(); ++i) {
    TPlugin& plugin = *plugins_.Item(i);
    if (plugin.ID == sender) continue;
    // An exception ends even a broadcast: later plug-ins and the after-scripts are skipped.
    if (!CallEventProc(plugin, message, name, params, result, answer)) return 1;
    if (!broadcast && answer != 0) return answer;
  }
  return RunScripts(sender, context, name, broadcast, false);
}

int32_t TPluginHost::RunScripts(int32_t sender, TXMLObject* context, const std::string& name, bool broadcast,
                                bool before) {
  // 0 means not handled, so the delivery goes on to the plug-ins.
  if (!database_ || !services_.RunEvents) return 0;
  return services_.RunEvents(*database_, context, sender, broadcast,
                             before ? TkyEventWhenHandle::before_plugins : TkyEventWhenHandle::after_plugins, name);
}

bool TPluginHost::CallEventProc(TPlugin& plugin, int32_t message, const std::string& name, int32_t params,
                                int32_t result, int32_t& answer) {
  EventCall call{plugin.EventProc(), message, name.c_str(), params, result, 0};
  if (!call.proc) {  // a plug-in that named no entry point handles nothing
    answer = 0;
    return true;
  }
  if (message != EV_LOAD && !windowsPrepared_) {
    // Set before the call, so that a message sent while PrepareWindows runs does not start it
    // again.
    windowsPrepared_ = true;
    if (platform_.PrepareWindows) platform_.PrepareWindows();
  }
  DeliveryFrame frame;
  DeliveryFrame* outer = tDelivery;
  tDelivery = &frame;
  bool ok = platform_.CallGuarded(InvokeEventProc, &call);
  tDelivery = outer;
  // There are two ways to fail: the exception left EventProc, or an entry point caught it and
  // stored it in the frame while EventProc returned normally.
  if (ok && !frame.failure) {
    answer = call.answer;
    return true;
  }
  answer = 1;
  PluginRaised(plugin, name);
  return false;
}

void TPluginHost::PluginRaised(TPlugin& plugin, const std::string& messageName) {
  std::string text = plugin.Title() + " plugin raised exception on event " + messageName;
  // This is itself a send through the host, made after tDelivery was restored, so it is not
  // charged to the failed call.
  intptr_t owner = ActiveWindow();
  if (platform_.ErrorBox) platform_.ErrorBox("Warning!", text, owner);
}

intptr_t TPluginHost::ActiveWindow() {
  // The answer is a window handle, which is 32 bits wide on the runtime's platform.
  return static_cast<intptr_t>(static_cast<uint32_t>(SendNamed("CM_GETACTIVEWINDOW", 0, 0, false, false)));
}

int32_t TPluginHost::SendToPlugin(TPlugin& plugin, int32_t message, int32_t params, int32_t result,
                                  bool destroyParams) {
  // Plug-ins are called on the main thread only (a worker may evaluate a function of one).
  if (OffMainThread()) return SendToMainThread(true, plugin.ID, message, params, result, false, destroyParams);
  ParamsDestroyer destroy(blocks_, params, destroyParams);
  const std::string name = names_.NameOf(message);
  if (name.empty()) return 0;
  TMessageScope scope(blocks_, params, result);
  int32_t answer = 0;
  CallEventProc(plugin, message, name, params, result, answer);
  return answer;
}

int32_t TPluginHost::SendToPlugin(int32_t target, int32_t message, int32_t params, int32_t result,
                                  bool destroyParams) {
  if (TPlugin* plugin = plugins_.FindPluginByID(target))
    return SendToPlugin(*plugin, message, params, result, destroyParams);
  // No delivery takes over the block here, so it is destroyed on the spot.
  if (destroyParams) blocks_.DestroyBlock(params);
  return 0;
}

int32_t TPluginHost::SendNamed(const std::string& name, int32_t params, int32_t result, bool destroyParams,
                               bool broadcast) {
  // SendEvent takes destroyParams before broadcast, Send the other way round; both are bool, so a
  // swap would compile.
  return SendEvent(names_.Register(name), params, result, destroyParams, broadcast);
}

void TPluginHost::Abort() {
  // Set first, so that handlers of the event already see the flag.
  SetAbortFlag(true);
  SendEvent(EV_ABORTINSTALL, 0, 0, false, true);
}

int32_t TPluginHost::DeliverCrossThreadSend(TCrossThreadSend* send) {
  // Frees the record on every way out, including an exception.
  std::unique_ptr<TCrossThreadSend> owned(send);
  const TCrossThreadSendRecord& r = owned->Record;
  try {
    if (owned->ToPlugin) return SendToPlugin(r.Sender, r.Message, r.Params, r.Result, r.DestroyParams != 0);
    return Send(r.Sender, r.Message, r.Params, r.Result, r.Broadcast != 0, r.DestroyParams != 0);
  } catch (...) {
    // The exception belongs to the waiting sender, which rethrows it; the 0 returned below is then
    // ignored.
    if (owned->Error) *owned->Error = std::current_exception();
    return 0;
  }
}

void TPluginHost::EntryPointFailed(std::exception_ptr error) {
  // The first failure is kept; with no plug-in running the error is dropped.
  if (tDelivery && !tDelivery->failure) tDelivery->failure = std::move(error);
}

std::string TPluginHost::GetEventVariable(const std::string& name) {
  return database_ ? GetVariable(database_, name, "") : std::string();
}

void TPluginHost::SetEventVariable(const std::string& name, const std::string& value) {
  if (database_) SetVariable(database_, name, value);
}

void TPluginHost::CallPluginFunction(const TztFunction& function, const std::vector<std::string>& arguments,
                                     TkyEvalContext& context, std::string& result) {
  result.clear();
  TPlugin* owner = nullptr;  // none when the registering plug-in was refused or unloaded
  // Matches the Serial, not the ID; an Owner of 0 matches no plug-in, and the result then stays
  // empty.
  for (size_t i = 0; i < plugins_.Count(); ++i)
    if (function.Owner != 0 && plugins_.Item(i)->Serial == function.Owner) owner = plugins_.Item(i);
  if (!owner) return;
  TkyMessageParamsBlocks& store = blocks_;
  // Four fixed values come first, then the arguments. With two arguments the third value is 2 and
  // the strings are the fifth and sixth.
  int32_t params = BuildBlock(store, {function.ID, function.Name, static_cast<int32_t>(arguments.size()),
                                      context.Extra});
  for (const std::string& argument : arguments) store.AddStr(params, argument);
  int32_t resultBlock = store.CreateBlock();
  // SendToPlugin destroys the params block, but the result block must last until GetStr has read
  // it.
  ParamsDestroyer destroyResult(store, resultBlock, true);
  if (SendToPlugin(*owner, EV_CALCFUNCTION, params, resultBlock, true) != 0) result = store.GetStr(resultBlock, 0);
}

}  // namespace ky
