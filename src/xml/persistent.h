// The persistent-object base shared by tags and XML objects: the two-sided assignment
// (a destination asks the source to write itself into it) and the class name used by the
// "Cannot assign a %s to a %s" error.
#pragma once

#include <string>

#include "sys/errors.h"

namespace ky {

// Raised when an assignment between two persistent objects is not supported.
class EConvertError : public Exception {
public:
  explicit EConvertError(const std::string& message) : Exception(message) {}
};

class TPersistent {
public:
  virtual ~TPersistent() = default;

  // Copies `source` into this object. The default lets the source write itself into this
  // object (source.AssignTo(*this)); a source that cannot raises EConvertError.
  virtual void Assign(const TPersistent& source);
  // Writes this object into `dest`. The default raises EConvertError
  // ("Cannot assign a <this class> to a <dest class>").
  virtual void AssignTo(TPersistent& dest) const;

  virtual std::string ClassName() const = 0;

protected:
  TPersistent() = default;
  TPersistent(const TPersistent&) = default;
  TPersistent& operator=(const TPersistent&) = default;
};

}  // namespace ky
