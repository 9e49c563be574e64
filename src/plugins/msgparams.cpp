/*
 * Holds message arguments and answers as typed values in numbered blocks, kept in one list in
 * rising ID order. The public block methods take the mutex and then go through Find, ParamAt or
 * Append, which do not lock themselves. A scope notes the newest ID and the event variables when
 * it opens; closing it frees the later blocks of the opening thread and puts the variables back.
 * Nested scopes have to close in reverse order, or an outer message gets the wrong variables back.
 */
#include "plugins/msgparams.h"

#include <algorithm>
#include <charconv>

#include "sys/errors.h"

namespace ky {

namespace {

// A decimal 32-bit integer with an optional sign and nothing else; 0 for anything else.
int32_t ParseInt32(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars accepts a minus sign but no plus, so the plus is skipped here. The digit check
  // keeps "+-5" from being read as -5.
  if (first != last && *first == '+') {
    ++first;
    if (first == last || *first < '0' || *first > '9') return 0;
  }
  int32_t value = 0;
  auto [end, ec] = std::from_chars(first, last, value, 10);
  // Leftover text and overflow both give 0: "12x" stops before the x, and "2147483648" is one too
  // large.
  if (ec != std::errc() || end != last) return 0;
  return value;
}

// Lives outside GetStr, so the pointer returned for a missing parameter stays valid after the
// call.
const std::string kEmpty;

}  // namespace

// --- TkyMessageParam ---

const std::string& TkyMessageParam::AsString() {
  switch (ValueType) {
    // Only the cached text changes; ValueType stays integer, so later numeric reads still use
    // IntValue.
    case kParamInteger: StrValue = std::to_string(IntValue); break;
    case kParamBoolean: StrValue = BoolValue ? "1" : "0"; break;
    default: break;
  }
  return StrValue;
}

int32_t TkyMessageParam::AsInteger() const {
  switch (ValueType) {
    case kParamInteger: return IntValue;
    case kParamBoolean: return BoolValue ? 1 : 0;
    default: return ParseInt32(StrValue);
  }
}

bool TkyMessageParam::AsBoolean() const {
  switch (ValueType) {
    // Only 1 counts as true: 2 and -1 read as false, unlike in a C++ condition.
    case kParamInteger: return IntValue == 1;
    case kParamBoolean: return BoolValue;
    // Only the first character counts, so the text "10" is true although the integer 10 is false.
    default: return !StrValue.empty() && StrValue[0] == '1';
  }
}

void TkyMessageParam::SetStr(std::string_view value) {
  ValueType = kParamString;
  StrValue.assign(value.data(), value.size());
}

void TkyMessageParam::SetInt(int32_t value) {
  // StrValue keeps its old text until AsString next converts; ValueType decides which field is
  // read.
  ValueType = kParamInteger;
  IntValue = value;
}

void TkyMessageParam::SetBool(bool value) {
  ValueType = kParamBoolean;
  BoolValue = value;
}

// --- TkyMessageParamsBlocks ---

TkyMessageParamsBlocks::TkyMessageParamsBlocks() {
  // The anchor keeps the list from ever being empty, so NewestID and OpenScope can use back()
  // without a check.
  auto anchor = std::make_unique<TkyMessageParamsBlock>();
  anchor->ID = 0;
  blocks_.push_back(std::move(anchor));
}

TkyMessageParamsBlock* TkyMessageParamsBlocks::Find(int32_t handle) const {
  // Without this test handle 0 would match the anchor.
  if (handle == 0) return nullptr;
  // IDs increase along the list: search from the newest, where live message blocks are.
  for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
    if ((*it)->ID == handle) return it->get();
    // The remaining IDs are smaller still: with 0, 3 and 7 in the list, a search for 5 ends at 3.
    if ((*it)->ID < handle) break;
  }
  return nullptr;
}

TkyMessageParam* TkyMessageParamsBlocks::ParamAt(int32_t handle, int32_t index) const {
  TkyMessageParamsBlock* block = Find(handle);
  if (!block || index < 0 || static_cast<size_t>(index) >= block->Params.size()) return nullptr;
  return block->Params[static_cast<size_t>(index)].get();
}

// The new parameter starts as an empty string; the Add methods give it its value under the same
// lock.
TkyMessageParam* TkyMessageParamsBlocks::Append(int32_t handle) {
  TkyMessageParamsBlock* block = Find(handle);
  if (!block) return nullptr;
  block->Params.push_back(std::make_unique<TkyMessageParam>());
  return block->Params.back().get();
}

int32_t TkyMessageParamsBlocks::CreateBlock() {
  std::lock_guard lock(mutex_);
  auto block = std::make_unique<TkyMessageParamsBlock>();
  // The counter does not go back when blocks are destroyed, so a stale handle does not reach a
  // newer block. Appending at the end keeps the order that Find and CloseScope rely on.
  block->ID = ++lastID_;
  block->Creator = std::this_thread::get_id();
  blocks_.push_back(std::move(block));
  return lastID_;
}

void TkyMessageParamsBlocks::DestroyBlock(int32_t handle) {
  std::lock_guard lock(mutex_);
  // The search below would otherwise find the anchor and erase it.
  if (handle == 0) return;
  auto it = std::find_if(blocks_.begin(), blocks_.end(),
                         [handle](const auto& b) { return b->ID == handle; });
  if (it != blocks_.end()) blocks_.erase(it);
}

bool TkyMessageParamsBlocks::Exists(int32_t handle) const {
  std::lock_guard lock(mutex_);
  return Find(handle) != nullptr;
}

int32_t TkyMessageParamsBlocks::GetCount(int32_t handle) const {
  std::lock_guard lock(mutex_);
  TkyMessageParamsBlock* block = Find(handle);
  return block ? static_cast<int32_t>(block->Params.size()) : 0;
}

void TkyMessageParamsBlocks::SetCount(int32_t handle, int32_t count) {
  std::lock_guard lock(mutex_);
  TkyMessageParamsBlock* block = Find(handle);
  if (!block) return;
  // Checked before anything is resized, so a refused count changes nothing.
  if (count > kMaxBlockParams)
    throw Exception("Cannot set " + std::to_string(count) + " parameters: a parameter block holds at most " +
                    std::to_string(kMaxBlockParams) + ".");
  // A negative count empties the block, as 0 does.
  size_t wanted = count < 0 ? 0 : static_cast<size_t>(count);
  if (wanted < block->Params.size()) {
    // Parameters are dropped from the end; those that remain keep their values and their
    // addresses.
    block->Params.resize(wanted);
  } else {
    block->Params.reserve(wanted);  // the list grows in one step
    while (block->Params.size() < wanted) block->Params.push_back(std::make_unique<TkyMessageParam>());
  }
}

int32_t TkyMessageParamsBlocks::GetValueType(int32_t handle, int32_t index) const {
  std::lock_guard lock(mutex_);
  TkyMessageParam* p = ParamAt(handle, index);
  // A missing parameter reports the string type, in keeping with the empty text GetStr gives for
  // it.
  return p ? p->ValueType : static_cast<int32_t>(kParamString);
}

const char* TkyMessageParamsBlocks::GetStr(int32_t handle, int32_t index) {
  std::lock_guard lock(mutex_);
  TkyMessageParam* p = ParamAt(handle, index);
  // AsString may rewrite the cached text, which is why this getter is not const.
  return p ? p->AsString().c_str() : kEmpty.c_str();
}

int32_t TkyMessageParamsBlocks::GetInt(int32_t handle, int32_t index) const {
  std::lock_guard lock(mutex_);
  TkyMessageParam* p = ParamAt(handle, index);
  return p ? p->AsInteger() : 0;
}

bool TkyMessageParamsBlocks::GetBool(int32_t handle, int32_t index) const {
  std::lock_guard lock(mutex_);
  TkyMessageParam* p = ParamAt(handle, index);
  return p ? p->AsBoolean() : false;
}

void TkyMessageParamsBlocks::SetStr(int32_t handle, int32_t index, std::string_view value) {
  std::lock_guard lock(mutex_);
  if (TkyMessageParam* p = ParamAt(handle, index)) p->SetStr(value);
}

void TkyMessageParamsBlocks::SetInt(int32_t handle, int32_t index, int32_t value) {
  std::lock_guard lock(mutex_);
  if (TkyMessageParam* p = ParamAt(handle, index)) p->SetInt(value);
}

void TkyMessageParamsBlocks::SetBool(int32_t handle, int32_t index, bool value) {
  std::lock_guard lock(mutex_);
  if (TkyMessageParam* p = ParamAt(handle, index)) p->SetBool(value);
}

void TkyMessageParamsBlocks::AddStr(int32_t handle, std::string_view value) {
  std::lock_guard lock(mutex_);
  if (TkyMessageParam* p = Append(handle)) p->SetStr(value);
}

void TkyMessageParamsBlocks::AddInt(int32_t handle, int32_t value) {
  std::lock_guard lock(mutex_);
  if (TkyMessageParam* p = Append(handle)) p->SetInt(value);
}

void TkyMessageParamsBlocks::AddBool(int32_t handle, bool value) {
  std::lock_guard lock(mutex_);
  if (TkyMessageParam* p = Append(handle)) p->SetBool(value);
}

int32_t TkyMessageParamsBlocks::NewestID() const {
  std::lock_guard lock(mutex_);
  return blocks_.back()->ID;
}

size_t TkyMessageParamsBlocks::BlockCount() const {
  std::lock_guard lock(mutex_);
  return blocks_.size();
}

void TkyMessageParamsBlocks::SetEventVariables(IEventVariables* variables) {
  std::lock_guard lock(mutex_);
  variables_ = variables;
}

TMessageState TkyMessageParamsBlocks::OpenScope(int32_t params, int32_t result) {
  TMessageState state;
  IEventVariables* variables;
  {
    // The mutex is held only for the store's own fields. It is not recursive, so the variable
    // calls below run without it and may themselves use the store.
    std::lock_guard lock(mutex_);
    state.Mark = blocks_.back()->ID;
    state.Thread = std::this_thread::get_id();
    variables = variables_;
  }
  if (variables) {
    // Both old values are read before either is overwritten; CloseScope needs them to restore the
    // outer message's variables.
    state.SavedParams = variables->GetEventVariable(kEventParamsVariable);
    state.SavedResult = variables->GetEventVariable(kEventResultVariable);
    variables->SetEventVariable(kEventParamsVariable, std::to_string(params));
    variables->SetEventVariable(kEventResultVariable, std::to_string(result));
  }
  return state;
}

void TkyMessageParamsBlocks::CloseScope(const TMessageState& state) {
  IEventVariables* variables;
  {
    std::lock_guard lock(mutex_);
    // Blocks newer than the mark sit at the end of the list; the anchor (ID 0) never goes.
    // Blocks another thread created meanwhile (a worker's event block about to be sent)
    // belong to that thread and stay.
    size_t i = blocks_.size();
    // Walks back from the newest block: with mark 6 and IDs 0, 6, 7, 8, it looks at 8 and 7 and
    // stops at 6.
    while (i > 1 && blocks_[i - 1]->ID > state.Mark) {
      --i;
      // Erasing at i shifts only entries already visited, so the walk goes on correctly past
      // blocks that stay.
      if (blocks_[i]->Creator == state.Thread) blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(i));
    }
    variables = variables_;
  }
  if (variables) {
    variables->SetEventVariable(kEventParamsVariable, state.SavedParams);
    variables->SetEventVariable(kEventResultVariable, state.SavedResult);
  }
}

}  // namespace ky
