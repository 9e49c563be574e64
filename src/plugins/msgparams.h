// The parameter-block store: numbered, ordered lists of typed values that carry the arguments
// and the answers of every message between the engine, the event scripts and the plug-ins.
// Blocks are addressed by a signed 32-bit handle; 0 and any handle that names no live block
// mean "no block": reads give defaults and writes do nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ky {

// Value types of a parameter.
enum : uint8_t { kParamString = 0, kParamInteger = 1, kParamBoolean = 2 };

// The most parameters SetCount gives a block (a million: far more than any message carries,
// little enough for a 32-bit process to hold).
inline constexpr int32_t kMaxBlockParams = 1 << 20;

// One typed value. StrValue doubles as the cache of the last conversion to text, so the text
// handed out by AsString stays valid until the parameter is written again.
struct TkyMessageParam {
  uint8_t ValueType = kParamString;
  std::string StrValue;
  int32_t IntValue = 0;
  bool BoolValue = false;

  // The value as text; an integer or boolean is converted and the text stored in StrValue.
  const std::string& AsString();
  // "10" gives 10, text that is no decimal 32-bit integer gives 0; a boolean gives 1 or 0.
  int32_t AsInteger() const;
  // A text is true when it starts with "1", an integer when it equals 1.
  bool AsBoolean() const;

  void SetStr(std::string_view value);
  void SetInt(int32_t value);
  void SetBool(bool value);
};

struct TkyMessageParamsBlock {
  int32_t ID = 0;
  // Owned one by one, so the text of one parameter does not move when others are added.
  std::vector<std::unique_ptr<TkyMessageParam>> Params;
  // The thread that created the block: a scope only frees blocks of its own thread.
  std::thread::id Creator;
};

// Where the two event variables live ("EventParams" and "EventResult" of the main database).
// The store saves, sets and restores them around every scope.
class IEventVariables {
public:
  virtual ~IEventVariables() = default;
  virtual std::string GetEventVariable(const std::string& name) = 0;
  virtual void SetEventVariable(const std::string& name, const std::string& value) = 0;
};

inline constexpr const char* kEventParamsVariable = "EventParams";
inline constexpr const char* kEventResultVariable = "EventResult";

// The scope a delivered message opens over the store.
struct TMessageState {
  int32_t Mark = 0;  // ID of the newest block when the scope opened
  std::string SavedParams;
  std::string SavedResult;
  std::thread::id Thread;  // the thread that opened it
};

// The engine-wide store. Every operation is safe to call from any thread (the installation
// worker builds event blocks while the main thread serves plug-ins).
class TkyMessageParamsBlocks {
public:
  // Creates the anchor block with ID 0, which no handle reaches and which is never destroyed.
  TkyMessageParamsBlocks();
  TkyMessageParamsBlocks(const TkyMessageParamsBlocks&) = delete;
  TkyMessageParamsBlocks& operator=(const TkyMessageParamsBlocks&) = delete;

  int32_t CreateBlock();
  void DestroyBlock(int32_t handle);
  bool Exists(int32_t handle) const;

  int32_t GetCount(int32_t handle) const;
  // A count above kMaxBlockParams throws ky::Exception and leaves the block as it was.
  void SetCount(int32_t handle, int32_t count);
  int32_t GetValueType(int32_t handle, int32_t index) const;

  // Never null: "" for an unknown handle or index. The text lives in the parameter.
  const char* GetStr(int32_t handle, int32_t index);
  int32_t GetInt(int32_t handle, int32_t index) const;
  bool GetBool(int32_t handle, int32_t index) const;

  void SetStr(int32_t handle, int32_t index, std::string_view value);
  void SetInt(int32_t handle, int32_t index, int32_t value);
  void SetBool(int32_t handle, int32_t index, bool value);

  void AddStr(int32_t handle, std::string_view value);
  void AddInt(int32_t handle, int32_t value);
  void AddBool(int32_t handle, bool value);

  // ID of the newest block (0 when only the anchor exists) and the number of live blocks,
  // anchor included.
  int32_t NewestID() const;
  size_t BlockCount() const;

  // The event variables the scopes save and set; none by default (scopes then only free blocks).
  void SetEventVariables(IEventVariables* variables);

  TMessageState OpenScope(int32_t params, int32_t result);
  // Destroys the blocks created by this thread since the scope opened, then restores the
  // event variables.
  void CloseScope(const TMessageState& state);

private:
  TkyMessageParamsBlock* Find(int32_t handle) const;  // caller holds mutex_
  TkyMessageParam* ParamAt(int32_t handle, int32_t index) const;
  TkyMessageParam* Append(int32_t handle);

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<TkyMessageParamsBlock>> blocks_;
  int32_t lastID_ = 0;
  IEventVariables* variables_ = nullptr;
};

// Opens a scope on construction and closes it on destruction.
class TMessageScope {
public:
  TMessageScope(TkyMessageParamsBlocks& store, int32_t params, int32_t result)
      : store_(store), state_(store.OpenScope(params, result)) {}
  ~TMessageScope() { store_.CloseScope(state_); }
  TMessageScope(const TMessageScope&) = delete;
  TMessageScope& operator=(const TMessageScope&) = delete;

private:
  TkyMessageParamsBlocks& store_;
  TMessageState state_;
};

}  // namespace ky
