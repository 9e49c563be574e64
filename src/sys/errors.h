// Exception types shared by every layer of the engine.
#pragma once

#include <stdexcept>
#include <string>

namespace ky {

// The general exception class: its message is shown to the user in an error box
// when it leaves the driver.
class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// The silent abort: ends the current step without any message.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
};

// Input/output failures of the file layer (a folder that cannot be removed, ...).
class EInOutError : public Exception {
public:
  explicit EInOutError(const std::string& message) : Exception(message) {}
};

}  // namespace ky
