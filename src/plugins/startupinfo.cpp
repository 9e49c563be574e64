// The 19 entry points of TStartupInfo. They are called by foreign code: no C++ exception may
// leave them (it cannot unwind through a plug-in's frames), so each one catches everything,
// answers 0 and passes the exception to the host.
#include "plugins/startupinfo.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "plugins/messagestore.h"
#include "plugins/msgparams.h"

namespace ky {

namespace {

// The pointer is not owned. The atomic covers loading and storing the pointer only, not the
// lifetime of the host behind it.
std::atomic<IEngineHost*> gHost{nullptr};

// Lets a plug-in pass null for a name or a value: the host's code then receives a valid empty
// string.
const char* Text(const char* s) { return s ? s : ""; }

// The attached engine; an entry called without one fails (and answers 0).
IEngineHost& Host() {
  // Loaded once, so the test and the returned reference use the same pointer even when
  // SetEngineHost stores another one in between.
  IEngineHost* host = gHost.load();
  if (!host) throw std::logic_error("No engine is attached.");
  return *host;
}
TkyMessageParamsBlocks& Blocks() { return Host().Blocks(); }
TMessageStore& Names() { return Host().Names(); }

// Must be called from within a catch block, because std::current_exception is null elsewhere.
// Without a host the exception is dropped, which is also how the logic_error thrown by Host()
// ends. The inner try is needed because a throw from EntryPointFailed would otherwise leave a
// noexcept function and terminate the process.
void Failed() noexcept {
  IEngineHost* host = gHost.load();
  if (!host) return;
  try {
    host->EntryPointFailed(std::current_exception());
  } catch (...) {
  }
}

// Runs f, turning any exception into the answer 0 (or nothing for void functions).
template <typename F>
auto Guarded(F&& f) noexcept -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    Failed();
    // The empty braces give 0 for the integer results and a null pointer for GetParamStr. A void f
    // must be compiled without this return, hence the constexpr test.
    if constexpr (!std::is_void_v<decltype(f())>) return {};
  }
}

int32_t SendThroughHost(int32_t sender, int32_t message, int32_t params, int32_t result,
                        bool broadcast, bool destroyParams) {
  return Host().Send(sender, message, params, result, broadcast, destroyParams);
}

int32_t SendToPluginThroughHost(int32_t target, int32_t message, int32_t params, int32_t result,
                                bool destroyParams) {
  return Host().SendToPlugin(target, message, params, result, destroyParams);
}

KyInt32 KY_STDCALL RegisterMessage(KyInt32, const char* name) {
  // The first parameter has no influence on the result; the number comes from the host's register
  // alone.
  return Guarded([&] { return Names().Register(Text(name)); });
}

KyInt32 KY_STDCALL SendMessageEntry(KyInt32 sender, KyInt32 message, KyInt32 params, KyInt32 result,
                                    KyBool broadcast, KyBool destroyParams) {
  return Guarded([&] {
    // Any nonzero KyBool counts as true, so a caller may pass 1 as well as -1.
    return SendThroughHost(sender, message, params, result, broadcast != 0, destroyParams != 0);
  });
}

KyInt32 KY_STDCALL SendMessageByName(KyInt32 sender, const char* name, KyInt32 params, KyInt32 result,
                                     KyBool broadcast, KyBool destroyParams) {
  return Guarded([&] {
    // The name is turned into its number first. When Register throws, Guarded answers 0 and
    // nothing is sent.
    int32_t message = Names().Register(Text(name));
    return SendThroughHost(sender, message, params, result, broadcast != 0, destroyParams != 0);
  });
}

KyInt32 KY_STDCALL SendPluginMessage(KyInt32 target, KyInt32 message, KyInt32 params, KyInt32 result,
                                     KyBool destroyParams) {
  return Guarded([&] {
    return SendToPluginThroughHost(target, message, params, result, destroyParams != 0);
  });
}

KyInt32 KY_STDCALL SendPluginMessageByName(KyInt32 target, const char* name, KyInt32 params,
                                           KyInt32 result, KyBool destroyParams) {
  return Guarded([&] {
    int32_t message = Names().Register(Text(name));
    return SendToPluginThroughHost(target, message, params, result, destroyParams != 0);
  });
}

KyInt32 KY_STDCALL CreateParamsBlock() {
  return Guarded([&] { return Blocks().CreateBlock(); });
}

void KY_STDCALL DestroyParamsBlock(KyInt32 block) {
  Guarded([&] { Blocks().DestroyBlock(block); });
}

KyInt32 KY_STDCALL GetParamCount(KyInt32 block) {
  return Guarded([&] { return Blocks().GetCount(block); });
}

void KY_STDCALL SetParamCount(KyInt32 block, KyInt32 count) {
  Guarded([&] { Blocks().SetCount(block, count); });
}

KyInt32 KY_STDCALL GetParamValueType(KyInt32 block, KyInt32 index) {
  return Guarded([&] { return Blocks().GetValueType(block, index); });
}

const char* KY_STDCALL GetParamStr(KyInt32 block, KyInt32 index) {
  // Null arises when Guarded caught an exception, and would also arise from a null out of GetStr.
  // Both become an empty string, so the plug-in never receives a null pointer.
  const char* text = Guarded([&] { return Blocks().GetStr(block, index); });
  return text ? text : "";
}

KyInt32 KY_STDCALL GetParamInt(KyInt32 block, KyInt32 index) {
  return Guarded([&] { return Blocks().GetInt(block, index); });
}

KyBool KY_STDCALL GetParamBool(KyInt32 block, KyInt32 index) {
  // True goes out as -1, with all bits set, and false as 0, while the setters below accept any
  // nonzero value as true.
  return Guarded([&] { return Blocks().GetBool(block, index) ? KyBool(-1) : KyBool(0); });
}

void KY_STDCALL SetParamStr(KyInt32 block, KyInt32 index, const char* value) {
  Guarded([&] { Blocks().SetStr(block, index, Text(value)); });
}

void KY_STDCALL SetParamInt(KyInt32 block, KyInt32 index, KyInt32 value) {
  Guarded([&] { Blocks().SetInt(block, index, value); });
}

void KY_STDCALL SetParamBool(KyInt32 block, KyInt32 index, KyBool value) {
  Guarded([&] { Blocks().SetBool(block, index, value != 0); });
}

void KY_STDCALL AddParamStr(KyInt32 block, const char* value) {
  Guarded([&] { Blocks().AddStr(block, Text(value)); });
}

void KY_STDCALL AddParamInt(KyInt32 block, KyInt32 value) {
  Guarded([&] { Blocks().AddInt(block, value); });
}

void KY_STDCALL AddParamBool(KyInt32 block, KyBool value) {
  Guarded([&] { Blocks().AddBool(block, value != 0); });
}

TStartupInfo gMaster;
// Shared by InitStartupInfo and MasterStartupInfo: whichever comes first fills gMaster, and a
// second thread waits until it is complete, so a half-filled record is never handed out.
std::once_flag gMasterFilled;

void FillMaster() {
  // Zeroing first gives a known value to any byte the assignments below do not reach, and these
  // bytes are copied to plug-ins.
  std::memset(&gMaster, 0, sizeof gMaster);
  gMaster.InterfaceVersion = KY_INTERFACE_VERSION;
  gMaster.EngineVersion = KY_ENGINE_VERSION;
  gMaster.PluginID = 0;
  gMaster.RegisterMessage = RegisterMessage;
  gMaster.SendMessage = SendMessageEntry;
  gMaster.SendMessageByName = SendMessageByName;
  gMaster.SendPluginMessage = SendPluginMessage;
  gMaster.SendPluginMessageByName = SendPluginMessageByName;
  gMaster.CreateParamsBlock = CreateParamsBlock;
  gMaster.DestroyParamsBlock = DestroyParamsBlock;
  gMaster.GetParamCount = GetParamCount;
  gMaster.SetParamCount = SetParamCount;
  gMaster.GetParamValueType = GetParamValueType;
  gMaster.GetParamStr = GetParamStr;
  gMaster.GetParamInt = GetParamInt;
  gMaster.GetParamBool = GetParamBool;
  gMaster.SetParamStr = SetParamStr;
  gMaster.SetParamInt = SetParamInt;
  gMaster.SetParamBool = SetParamBool;
  gMaster.AddParamStr = AddParamStr;
  gMaster.AddParamInt = AddParamInt;
  gMaster.AddParamBool = AddParamBool;
}

}  // namespace

void InitStartupInfo(IEngineHost* host) {
  // The record is complete before the host becomes visible to the entries.
  std::call_once(gMasterFilled, FillMaster);
  gHost = host;
}

// With null, Host() throws from then on and the entries answer 0. An entry that has already loaded
// the old pointer goes on using it, so the old host must outlive such calls.
void SetEngineHost(IEngineHost* host) { gHost = host; }

const TStartupInfo& MasterStartupInfo() {
  std::call_once(gMasterFilled, FillMaster);
  return gMaster;
}

TStartupInfo StartupInfoFor(int32_t pluginID) {
  // The ID is written into a copy, so the shared master keeps 0. The record holds no host pointer:
  // the entries look up gHost at each call, and copies handed out earlier follow a change of host.
  TStartupInfo copy = MasterStartupInfo();
  copy.PluginID = pluginID;
  return copy;
}

}  // namespace ky
