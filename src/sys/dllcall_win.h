// Loading libraries quietly and calling their functions with parameters prepared at run time
// (the Windows side of CallDLL, sys/dllcall.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sys/dllcall.h"
#include "sys/handles.h"
#include "sys/win.h"

namespace ky {

// Loads a library without the system's critical-error boxes and keeps the floating-point
// control word a library's start-up code may change. Mode 0: the standard search order;
// mode 1: a library given by a full path has its dependencies searched in its own folder
// first. 0 on failure.
HMODULE LoadLibraryQuiet(const std::string& path, int mode);

// Calling conventions of TztCallDLLFunction::Convention.
enum : std::uint8_t {
  kConventionStdcall = 0,  // last parameter pushed first, the function removes them
  kConventionPascal = 1,   // first parameter pushed first, the function removes them
  kConventionCdecl = 2,    // last parameter pushed first, the caller removes them
};

// One prepared call of a library function; the library stays loaded while the object lives.
class TztCallDLLFunction : public TztCallTarget {
public:
  // Loads the library (mode 0); raises "Cannot load " + library when that fails.
  explicit TztCallDLLFunction(const std::string& library);
  TztCallDLLFunction(const TztCallDLLFunction&) = delete;
  TztCallDLLFunction& operator=(const TztCallDLLFunction&) = delete;

  void SetFunction(const std::string& name) override;
  TztCallDLLFunctionParam& AddBoolParam(bool value) override;
  TztCallDLLFunctionParam& AddIntParam(std::int32_t value) override;
  TztCallDLLFunctionParam& AddRefParam(std::int32_t* cell) override;
  TztCallDLLFunctionParam& AddTextParam(const char* text) override;
  // Pushes the parameters in the order of Convention and calls Proc. Whatever the function
  // does to the stack, the caller's stack is the same afterwards. A processor fault or other
  // structured exception inside the function raises ky::Exception.
  std::uintptr_t Call() override;
  // Measures the text under the call's guard first; a fault raises ky::Exception.
  std::string ReadText(std::uintptr_t address) override;

  ModuleHandle Module;
  const void* Proc = nullptr;
  std::uint8_t Convention = kConventionStdcall;
  TztCallDLLFunctionParams Params;

private:
  TztCallDLLFunctionParam& Add(std::uintptr_t value);
};

// The CallDLL script function on Windows: the entry point of the function library.
// `arguments` are the evaluated arguments of the expression (library, function, result type,
// then pairs of parameter type and value); `variables` reads and writes the project variables
// of the expression's context. Raises ky::Exception with the error texts of sys/dllcall.h.
std::string CallDLL(const std::vector<std::string>& arguments, TCallDLLVariables& variables);

}  // namespace ky
