/*
 * Loads a library for CallDLL and calls its functions with 32-bit words supplied at run time. The
 * constructor loads the module, SetFunction looks up the export, the Add methods collect words in
 * call order, and Call hands them to CallWithStackArgs. ReadText uses the same guarded call to
 * measure a returned text. Addresses are cut to 32 bits on the way, so the code relies on a 32-bit
 * process.
 */
#include "sys/dllcall_win.h"

#include <cstdio>

#include "sys/callthunk_win.h"
#include "sys/errors.h"
#include "sys/cformat.h"

namespace ky {

namespace {

// The flags of a load whose dependencies are looked for in the library's own folder first.
// Where the system has the search flags (and the runtime restricted the default search to the
// system folder), a full path gets its folder, then the default folders; otherwise the
// altered search order.
DWORD OwnFolderFirst(const std::string& path) {
  // True for a drive path such as "C:\x.dll" or a path starting with two backslashes. The search
  // flag for the library's own folder needs a full path.
  const bool full = (path.size() > 2 && path[1] == ':') || path.rfind("\\\\", 0) == 0;
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  // AddDllDirectory arrived together with the search flags, so finding it shows that the system
  // accepts them.
  if (full && kernel && GetProcAddress(kernel, "AddDllDirectory"))
    return 0x00000100 /* LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR */ | 0x00001000 /* LOAD_LIBRARY_SEARCH_DEFAULT_DIRS */;
  return LOAD_WITH_ALTERED_SEARCH_PATH;
}

}  // namespace

HMODULE LoadLibraryQuiet(const std::string& path, int mode) {
  // The error mode belongs to the whole process, so the old value is put back after the load.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
  std::uint16_t controlWord = 0;
  asm volatile("fnstcw %0" : "=m"(controlWord));
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, mode == 1 ? OwnFolderFirst(path) : 0);
  // Pending floating-point exceptions are cleared first; otherwise restoring a control word that
  // unmasks one would raise it at a later instruction.
  asm volatile("fnclex\n\tfldcw %0" : : "m"(controlWord));
  SetErrorMode(oldMode);
  return module;
}

TztCallDLLFunction::TztCallDLLFunction(const std::string& library) : Module(LoadLibraryQuiet(library, 0)) {
  if (!Module) throw Exception(kCallDllCannotLoad + library);
}

void TztCallDLLFunction::SetFunction(const std::string& name) {
  // A failed lookup leaves Proc null, so a later Call refuses to run instead of using an earlier
  // function.
  Proc = reinterpret_cast<const void*>(GetProcAddress(Module.get(), name.c_str()));
  if (!Proc) throw Exception(kCallDllNoFunction);
}

// Each parameter has its own allocation, so the returned reference stays valid while Params grows.
TztCallDLLFunctionParam& TztCallDLLFunction::Add(std::uintptr_t value) {
  Params.push_back(std::make_unique<TztCallDLLFunctionParam>());
  Params.back()->Value = value;
  return *Params.back();
}

TztCallDLLFunctionParam& TztCallDLLFunction::AddBoolParam(bool value) { return Add(value ? 1 : 0); }

TztCallDLLFunctionParam& TztCallDLLFunction::AddIntParam(std::int32_t value) {
  // Going through the unsigned type fills any upper bits with zeros: -1 is stored as 0xFFFFFFFF.
  return Add(static_cast<std::uint32_t>(value));
}

TztCallDLLFunctionParam& TztCallDLLFunction::AddRefParam(std::int32_t* cell) {
  return Add(reinterpret_cast<std::uintptr_t>(cell));
}

TztCallDLLFunctionParam& TztCallDLLFunction::AddTextParam(const char* text) {
  return Add(reinterpret_cast<std::uintptr_t>(text));
}

std::uintptr_t TztCallDLLFunction::Call() {
  if (!Proc) throw Exception(kCallDllNoFunctionName);
  std::vector<std::uint32_t> values;
  values.reserve(Params.size());
  // The words stay in call order here; the flag passed below selects the push order. Only Pascal
  // sets it, so stdcall and cdecl are called alike.
  for (const auto& param : Params) values.push_back(static_cast<std::uint32_t>(param->Value));
  std::uint32_t result = 0, code = 0;
  if (!CallWithStackArgs(Proc, values.data(), static_cast<std::uint32_t>(values.size()),
                         Convention == kConventionPascal, result, &code)) {
    char text[64];
    // An access violation, for example, reads "External exception C0000005".
    FormatC(text, sizeof text, "External exception %08lX", static_cast<unsigned long>(code));
    throw Exception(text);
  }
  return result;
}

namespace {

// strlen as a stdcall function of one parameter, for the call guard.
__attribute__((stdcall, noinline)) std::uint32_t GuardedLength(const char* text) {
  std::uint32_t n = 0;
  while (static_cast<volatile const char*>(text)[n]) ++n;
  return n;
}

}  // namespace

std::string TztCallDLLFunction::ReadText(std::uintptr_t address) {
  const std::uint32_t args[] = {static_cast<std::uint32_t>(address)};
  std::uint32_t length = 0, code = 0;
  if (!CallWithStackArgs(reinterpret_cast<const void*>(&GuardedLength), args, 1, false, length, &code)) {
    char text[64];
    FormatC(text, sizeof text, "External exception %08lX", static_cast<unsigned long>(code));
    throw Exception(text);
  }
  // The known length limits the copy to bytes that were just read under the guard.
  return std::string(reinterpret_cast<const char*>(address), length);
}

// Supplies the opener that the portable CallDLL runs after its count checks, so a request with a
// wrong number of arguments loads no library.
std::string CallDLL(const std::vector<std::string>& arguments, TCallDLLVariables& variables) {
  return CallDLL(arguments, variables,
                 [](const std::string& library) { return std::make_unique<TztCallDLLFunction>(library); });
}

}  // namespace ky
