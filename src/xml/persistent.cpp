/*
 * Assignment needs an override on one side; with neither, Assign ends in AssignTo's throw.
 */
#include "xml/persistent.h"

namespace ky {

void TPersistent::Assign(const TPersistent& source) { source.AssignTo(*this); }

void TPersistent::AssignTo(TPersistent& dest) const {
  throw EConvertError("Cannot assign a " + ClassName() + " to a " + dest.ClassName());
}

}  // namespace ky
