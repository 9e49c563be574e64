/*
 * Carries one CallDLL request from text arguments to text result. CallDLL checks the argument
 * count, has the library opened and the function found, and lets Prepare turn each type and value
 * pair into a parameter. By-reference values sit in memory owned by `refs` during the call and are
 * then copied back to their variables. Whatever the call throws is replaced by one general fault
 * text.
 */
#include "sys/dllcall.h"

#include <algorithm>
#include <cstring>

#include "sys/errors.h"

namespace ky {

std::int32_t CallDLLNumber(const std::string& text, std::int32_t def) {
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return def;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return def;
    value = value * 10 + (c - '0');
    // The bound is one above the largest positive value, so that "-2147483648" gets through; the
    // check after the sign rejects a positive 2147483648. Testing after each digit also keeps the
    // 64-bit value from overflowing on long texts.
    if (value > 2147483648LL) return def;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return def;
  return static_cast<std::int32_t>(value);
}

namespace {

// A by-reference parameter: its variable and the cell the function sees. The cells live in
// their own allocations, so their addresses stay put while more parameters are added.
struct RefParam {
  TCallDLLParamType type;
  // Points at the variable's name inside CallDLL's `arguments`, which outlive the list of
  // references.
  const std::string* name;
  std::unique_ptr<std::int32_t> cell;   // Boolean and integer
  std::unique_ptr<char[]> buffer;       // text
  size_t size = 0;                      // the buffer's length with its ending NUL
};

// For the by-reference types `value` is a variable's name, for the others the value itself.
// Pointers to it are kept, so it must be the caller's own string and not a temporary.
void Prepare(TztCallTarget& target, std::int32_t type, const std::string& value, TCallDLLVariables& variables,
             std::vector<RefParam>& refs) {
  switch (static_cast<TCallDLLParamType>(type)) {
    case TCallDLLParamType::BoolValue:
      target.AddBoolParam(!value.empty() && value[0] == '1');
      return;
    case TCallDLLParamType::IntValue:
      target.AddIntParam(CallDLLNumber(value, 0));
      return;
    case TCallDLLParamType::TextValue:
      target.AddTextParam(value.c_str());
      return;
    case TCallDLLParamType::BoolRef:
    case TCallDLLParamType::IntRef: {
      RefParam ref{static_cast<TCallDLLParamType>(type), &value, std::make_unique<std::int32_t>(0), nullptr, 0};
      if (ref.type == TCallDLLParamType::BoolRef)
        *ref.cell = variables.GetBool(value) ? -1 : 0;
      else
        *ref.cell = variables.GetInt(value);
      target.AddRefParam(ref.cell.get());
      refs.push_back(std::move(ref));
      return;
    }
    case TCallDLLParamType::TextRef: {
      const std::string text = variables.GetText(value);
      // A 3-character text gets the minimum of 65536 bytes, one of 70000 characters gets 70001.
      const size_t size = std::max(text.size() + 1, kCallDllMinTextBuffer);
      RefParam ref{TCallDLLParamType::TextRef, &value, nullptr, std::make_unique<char[]>(size), size};  // zeroed
      std::memcpy(ref.buffer.get(), text.c_str(), text.size() + 1);
      target.AddTextParam(ref.buffer.get());
      refs.push_back(std::move(ref));
      return;
    }
  }
  // Reached by numbers outside the enum, including the -1 that CallDLL passes when the type is no
  // number.
  throw Exception(kCallDllBadParamType);
}

}  // namespace

std::string CallDLL(const std::vector<std::string>& arguments, TCallDLLVariables& variables,
                    const TCallDLLOpener& open) {
  // Three fixed arguments plus pairs always make an odd count, so an even one means a type without
  // its value.
  if (arguments.size() < 3 || arguments.size() % 2 == 0) throw Exception(kCallDllInsufficient);
  // 2051 arguments are the most accepted: (2051 - 3) / 2 = 1024.
  if ((arguments.size() - 3) / 2 > kCallDllMaxParams) throw Exception(kCallDllTooManyParams);
  // The library stays loaded until `target` goes, on every way out.
  std::unique_ptr<TztCallTarget> target = open(arguments[0]);
  target->SetFunction(arguments[1]);
  const std::int32_t resultType = CallDLLNumber(arguments[2], -1);
  if (resultType != 0 && resultType != 1) throw Exception(kCallDllBadResultType);

  std::vector<RefParam> refs;
  for (size_t i = 3; i + 1 < arguments.size(); i += 2)
    Prepare(*target, CallDLLNumber(arguments[i], -1), arguments[i + 1], variables, refs);

  std::uintptr_t returned = 0;
  try {
    returned = target->Call();
  } catch (...) {
    throw Exception(kCallDllFault);
  }

  // Runs in parameter order, so when one variable is passed twice the later parameter is written
  // last.
  for (const RefParam& ref : refs) {
    switch (ref.type) {
      case TCallDLLParamType::BoolRef: variables.SetBool(*ref.name, *ref.cell != 0); break;
      case TCallDLLParamType::IntRef: variables.SetInt(*ref.name, *ref.cell); break;
      default:
        // Up to the first NUL the function left, and never past the buffer.
        variables.SetText(*ref.name, std::string(ref.buffer.get(), strnlen(ref.buffer.get(), ref.size)));
        break;
    }
  }

  // Takes the low 32 bits and reads them as signed: 0xFFFFFFFF gives "-1".
  if (resultType == 0) return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(returned)));
  if (returned == 0) return std::string();
  try {
    // The address may lie in the library or in one of the buffers of `refs`, so the text is copied
    // while both still exist.
    return target->ReadText(returned);
  } catch (...) {
    throw Exception(kCallDllFault);
  }
}

}  // namespace ky
