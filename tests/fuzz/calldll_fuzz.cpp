// Fuzzes CallDLL's argument handling: the input is split at line breaks into the arguments,
// the call goes to a target that fills every text buffer to its very end (its ending NUL too)
// and changes every cell, so the write-back must stay inside the buffers.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sys/dllcall.h"
#include "sys/errors.h"

namespace {

class FillingTarget : public ky::TztCallTarget {
public:
  explicit FillingTarget(const std::vector<std::string>& arguments) : arguments_(arguments) {}
  void SetFunction(const std::string& name) override {
    if (name == "missing") throw ky::Exception(ky::kCallDllNoFunction);
  }
  ky::TztCallDLLFunctionParam& AddBoolParam(bool value) override { return Add(value ? 1 : 0, 0); }
  ky::TztCallDLLFunctionParam& AddIntParam(std::int32_t value) override {
    return Add(static_cast<std::uint32_t>(value), 0);
  }
  ky::TztCallDLLFunctionParam& AddRefParam(std::int32_t* cell) override {
    return Add(reinterpret_cast<std::uintptr_t>(cell), 'r');
  }
  ky::TztCallDLLFunctionParam& AddTextParam(const char* text) override {
    return Add(reinterpret_cast<std::uintptr_t>(text), 't');
  }
  std::uintptr_t Call() override {
    for (size_t i = 0; i < params_.size(); ++i) {
      if (kinds_[i] == 'r') *reinterpret_cast<std::int32_t*>(params_[i]->Value) ^= 0x5A5A5A5A;
      if (kinds_[i] == 't') {
        char* text = reinterpret_cast<char*>(params_[i]->Value);
        const size_t length = std::strlen(text);
        if (length % 3 == 1) throw ky::Exception("fault");
        // Buffers of by-reference texts are filled; texts by value (the arguments) are only read.
        bool argument = false;
        for (const std::string& a : arguments_) argument = argument || a.c_str() == text;
        if (!argument) std::memset(text, 'x', length + 1);
      }
    }
    static const char kResult[] = "result";
    return reinterpret_cast<std::uintptr_t>(kResult);
  }
private:
  ky::TztCallDLLFunctionParam& Add(std::uintptr_t value, char kind) {
    params_.push_back(std::make_unique<ky::TztCallDLLFunctionParam>());
    params_.back()->Value = value;
    kinds_.push_back(kind);
    return *params_.back();
  }
  const std::vector<std::string>& arguments_;
  ky::TztCallDLLFunctionParams params_;
  std::vector<char> kinds_;
};

class Variables : public ky::TCallDLLVariables {
public:
  std::map<std::string, std::string> values;
  std::map<std::string, size_t> longest;  // the longest text each variable handed out
  bool GetBool(const std::string& name) override { return GetInt(name) != 0; }
  std::int32_t GetInt(const std::string& name) override { return ky::CallDLLNumber(GetText(name), 0); }
  std::string GetText(const std::string& name) override {
    const std::string text = values.count(name) ? values[name] : name;
    longest[name] = std::max(longest[name], text.size());
    return text;
  }
  void SetBool(const std::string& name, bool value) override { values[name] = value ? "1" : "0"; }
  void SetInt(const std::string& name, std::int32_t value) override { values[name] = std::to_string(value); }
  void SetText(const std::string& name, const std::string& value) override {
    // A filled buffer reads back as at most its text and the place of its NUL, never more.
    if (value.size() > longest[name] + 1) std::abort();
    values[name] = value;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') arguments.emplace_back();
    else arguments.back() += static_cast<char>(data[i]);
  }
  Variables variables;
  try {
    const std::string result =
        ky::CallDLL(arguments, variables, [&](const std::string& library) -> std::unique_ptr<ky::TztCallTarget> {
          if (library == "missing") throw ky::Exception(ky::kCallDllCannotLoad + library);
          return std::make_unique<FillingTarget>(arguments);
        });
    if (arguments[2] == "1" && result != "result") std::abort();
  } catch (const ky::Exception&) {
  }
  return 0;
}
