// The register of message names and numbers: the 56 fixed events and commands, and names
// registered at run time, which are numbered from 4096. Names compare without regard to case.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ky {

class TMessageStore {
public:
  TMessageStore();  // the fixed names, events 1..27 then commands 256..284

  // The number of the first entry with this name; 0 when there is none.
  int32_t NumberOf(std::string_view name) const;
  // The name of the first entry with this number; empty when there is none.
  std::string NameOf(int32_t number) const;
  // NumberOf(name) when it is known, otherwise the next number from 4096 on.
  int32_t Register(std::string_view name);

  static bool IsCommand(int32_t number) { return number >= 256 && number <= 284; }

private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, int32_t>> entries_;
  int32_t lastNumber_ = 4095;
};

}  // namespace ky
