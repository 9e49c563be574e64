// The CallDLL script function: a call of an exported function of any library, with typed
// parameters given as texts, its result and its by-reference parameters brought back as a text
// and project variables.
//
// This part is portable: it checks the arguments, prepares the parameters and their cells,
// and writes the cells back. The library and the call itself are reached through
// TztCallTarget; the Windows implementation (TztCallDLLFunction, sys/dllcall_win.h) loads the
// library and calls the function on the processor stack.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ky {

// The error texts of CallDLL, in the order in which they can arise.
inline constexpr const char* kCallDllInsufficient = "Insufficient parameters in CallDLL";
inline constexpr const char* kCallDllCannotLoad = "Cannot load ";  // followed by the library
inline constexpr const char* kCallDllNoFunction = "Function is not exist";
inline constexpr const char* kCallDllBadResultType = "Incorrect result type in CallDLL";
inline constexpr const char* kCallDllBadParamType = "Incorrect parameter type in CallDLL";
inline constexpr const char* kCallDllFault = "Exception during CallDLL execution.\rCheck function parameters.";
// Raised by Call when no function was set.
inline constexpr const char* kCallDllNoFunctionName = "Function name is not set";
// More parameters than the bound below (they would all go onto the stack at once).
inline constexpr const char* kCallDllTooManyParams = "Too many parameters in CallDLL";

// The most parameters one call takes: far more than any exported function has, a few
// kilobytes of stack.
inline constexpr size_t kCallDllMaxParams = 1024;
// The least size of a by-reference text's buffer (the text, its NUL and room behind it), so a
// function that writes a path or a name into a short variable stays inside the buffer.
inline constexpr size_t kCallDllMinTextBuffer = 64 * 1024;

// One parameter of a call: the machine word that is pushed unchanged (a number, a Boolean as
// 0 or 1, or the address of a text or of a cell).
struct TztCallDLLFunctionParam {
  std::uintptr_t Value = 0;
};

// The parameters of a call in call order; the list owns them.
using TztCallDLLFunctionParams = std::vector<std::unique_ptr<TztCallDLLFunctionParam>>;

// The operations of a prepared call that CallDLL uses. The constructor of an implementation
// opens the library ("Cannot load " + path when it cannot).
class TztCallTarget {
public:
  virtual ~TztCallTarget() = default;
  // Finds the exported function; raises "Function is not exist" when there is none.
  virtual void SetFunction(const std::string& name) = 0;
  virtual TztCallDLLFunctionParam& AddBoolParam(bool value) = 0;          // pushes 1 or 0
  virtual TztCallDLLFunctionParam& AddIntParam(std::int32_t value) = 0;   // pushes the value
  virtual TztCallDLLFunctionParam& AddRefParam(std::int32_t* cell) = 0;   // pushes the cell's address
  // Pushes the text's address; the caller keeps the text alive until the call.
  virtual TztCallDLLFunctionParam& AddTextParam(const char* text) = 0;
  // Calls the function; its return value. Raises "Function name is not set" without a
  // function, and an error when the function faults.
  virtual std::uintptr_t Call() = 0;
  // The NUL-terminated text at an address the function returned (not 0). An implementation
  // that calls real code reads it under the same guard as the call: a number returned where
  // a text was promised raises an error instead of faulting.
  virtual std::string ReadText(std::uintptr_t address) { return reinterpret_cast<const char*>(address); }
};

// Opens a library for one call (raising "Cannot load " + path when it cannot).
using TCallDLLOpener = std::function<std::unique_ptr<TztCallTarget>(const std::string& library)>;

// The project variables that the by-reference parameters name, read and written in the
// expression's context with the operations of the project model.
class TCallDLLVariables {
public:
  virtual ~TCallDLLVariables() = default;
  virtual bool GetBool(const std::string& name) = 0;          // GetVariableBool(name, false)
  virtual std::int32_t GetInt(const std::string& name) = 0;   // GetVariableInt(name, 0)
  virtual std::string GetText(const std::string& name) = 0;   // GetVariable(name, "")
  virtual void SetBool(const std::string& name, bool value) = 0;
  virtual void SetInt(const std::string& name, std::int32_t value) = 0;
  virtual void SetText(const std::string& name, const std::string& value) = 0;
};

// The parameter types of CallDLL.
enum class TCallDLLParamType : std::int32_t {
  BoolValue = 0,  // "1..." gives 1, anything else 0
  BoolRef = 1,    // a variable; the cell holds -1 or 0, any non-zero cell makes it true
  IntValue = 2,   // a decimal text (0 when it is no number)
  IntRef = 3,     // a variable; a 32-bit cell
  TextValue = 4,  // the text itself
  TextRef = 5,    // a variable; a writable buffer holding its text and the ending NUL
};

// CallDLL(library, function, result type, type1, value1, ...): arguments as the expression
// passed them. Result type 0 gives the return value as a signed decimal, 1 the text at the
// returned address (empty for 0). At most kCallDllMaxParams parameters. Raises ky::Exception
// with the texts above.
std::string CallDLL(const std::vector<std::string>& arguments, TCallDLLVariables& variables,
                    const TCallDLLOpener& open);

// A decimal 32-bit integer (an optional sign, digits, nothing else); `def` when the text is
// no such number.
std::int32_t CallDLLNumber(const std::string& text, std::int32_t def);

}  // namespace ky
