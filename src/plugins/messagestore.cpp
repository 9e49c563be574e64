/*
 * Keeps one list of name and number pairs, filled with the fixed messages at construction and
 * extended by registration. Lookups scan it from the front under the mutex, so the earliest match
 * wins.
 */
#include "plugins/messagestore.h"

#include "kyplugin.h"
#include "sys/paths.h"

namespace ky {

namespace {

struct FixedMessage {
  const char* name;
  int32_t number;
};

#define KY_FIXED_ENTRY(n) {#n, n},
constexpr FixedMessage kFixedMessages[] = {KY_FOR_EACH_MESSAGE(KY_FIXED_ENTRY)};
#undef KY_FIXED_ENTRY
// Stops the build when the macro list and the declared count disagree.
static_assert(sizeof(kFixedMessages) / sizeof(kFixedMessages[0]) == KY_FIXED_MESSAGE_COUNT);

}  // namespace

TMessageStore::TMessageStore() {
  entries_.reserve(KY_FIXED_MESSAGE_COUNT + 8);
  for (const FixedMessage& m : kFixedMessages) entries_.emplace_back(m.name, m.number);
}

int32_t TMessageStore::NumberOf(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (const auto& [n, number] : entries_)
    if (SameText(n, name)) return number;
  return 0;
}

std::string TMessageStore::NameOf(int32_t number) const {
  std::lock_guard lock(mutex_);
  for (const auto& [n, num] : entries_)
    if (num == number) return n;
  return {};
}

int32_t TMessageStore::Register(std::string_view name) {
  std::lock_guard lock(mutex_);
  for (const auto& [n, number] : entries_)
    if (SameText(n, name)) return number;
  // Search and append share one lock, so two threads cannot add the same name twice.
  entries_.emplace_back(std::string(name), ++lastNumber_);
  return lastNumber_;
}

}  // namespace ky
