// Registry values and keys, on registry paths such as "HKLM\SOFTWARE\Vendor".
#include "functions/families.h"
#include "sys/registry.h"

namespace ky::builtins {

void RegKeyExists(TkyCall& c) { c.SetBool(KeyExists(c.Text(0))); }

void RegParamExists(TkyCall& c) { c.SetBool(ParamExists(c.Text(0), c.Text(1))); }

void GetRegParam(TkyCall& c) { c.Result = ReadParam(c.Text(0), c.Text(1), c.Text(2)); }

// Type 0 writes a string, 1 a 32-bit number, 2 binary data from hexadecimal text, 3 a
// multi-string from CR LF separated lines; below 0 counts as 0, above 3 as 3.
void SetRegParam(TkyCall& c) {
  static const uint32_t kTypes[] = {kRegSz, kRegDword, kRegBinary, kRegMultiSz};
  int32_t type = c.Int(3);
  if (type < 0) type = 0;
  if (type > 3) type = 3;
  c.SetBool(WriteParam(c.Text(0), c.Text(1), kTypes[type], c.Text(2)));
}

void DeleteRegKey(TkyCall& c) { c.SetBool(DeleteKey(c.Text(0), true)); }

void DeleteRegParam(TkyCall& c) { c.SetBool(DeleteParam(c.Text(0), c.Text(1))); }

}  // namespace ky::builtins
