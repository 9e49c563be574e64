// What the engine's entry points need from the rest of the engine: its parameter blocks and
// message names, and delivering messages. The plug-in host implements it (the sender with its
// scripts, plug-in list and commands, owning the blocks and names) and hands it to
// InitStartupInfo.
#pragma once

#include <cstdint>
#include <exception>

namespace ky {

class TkyMessageParamsBlocks;
class TMessageStore;

class IEngineHost {
public:
  virtual ~IEngineHost() = default;

  // The engine's parameter blocks and its register of message names (owned by the host).
  virtual TkyMessageParamsBlocks& Blocks() = 0;
  virtual TMessageStore& Names() = 0;

  // A message from a plug-in (sender = its number) to the scripts and every other plug-in, or
  // a command when the number is one. Destroys params afterwards when destroyParams is set.
  virtual int32_t Send(int32_t sender, int32_t message, int32_t params, int32_t result,
                       bool broadcast, bool destroyParams) = 0;

  // A message to the one plug-in with number target; 0 when no loaded plug-in has it. The
  // params block should be destroyed when destroyParams is set, whatever the outcome.
  virtual int32_t SendToPlugin(int32_t target, int32_t message, int32_t params, int32_t result,
                               bool destroyParams) = 0;

  // An exception reached an entry point while a plug-in called it. It cannot travel through
  // the plug-in's frames, so the entry point answered 0 and hands it over here (on the thread
  // of the call); the host may rethrow it once the plug-in's EventProc has returned.
  virtual void EntryPointFailed(std::exception_ptr error) = 0;
};

}  // namespace ky
