/*
 * Maps function names and parameter counts to handlers in one constant table and copies that table
 * into an evaluator. Registration wraps each handler in a closure; when an expression calls the
 * function, the closure packs the evaluator, arguments, context, result text and services into a
 * TkyCall and runs the handler on it. Entries whose handler is null in this build are passed over
 * by both registration and the name list, so the two agree.
 */
#include "functions/builtins.h"

#include "functions/families.h"

namespace ky {

namespace {

#ifdef _WIN32
// The handler passes through unchanged, so its table entry is registered like the portable ones.
#define KY_WINDOWS_ONLY(handler) handler
#else
// The macro drops its argument, so the table holds no reference to the handler and the build links
// without the sources that define it.
#define KY_WINDOWS_ONLY(handler) nullptr
#endif

// One row of the table. The same name may stand in several rows with different counts:
// NETFrameworkInstalled has one handler for 0 arguments and another for 1.
struct TkyBuiltin {
  const char* Name;
  // A count of -1 stands at CreateParams and CallDLL, whose handlers use the whole argument vector
  // instead of fixed positions.
  int32_t ParamCount;
  TkyBuiltinHandler Handler;  // none: not available in this build
};

namespace b = builtins;

// The library in its registration order.
const TkyBuiltin kBuiltins[] = {
    {"SendMessage", 5, b::SendMessage},
    {"GetParam", 2, b::GetParam},
    {"SetParam", 3, b::SetParam},
    {"AddParam", 2, b::AddParam},
    {"GetParamCount", 1, b::GetParamCount},
    {"SetParamCount", 2, b::SetParamCount},
    {"CreateParams", -1, b::CreateParams},
    {"CreateParamsBlock", 0, b::CreateParamsBlock},
    {"DestroyParamsBlock", 1, b::DestroyParamsBlock},
    {"ActiveInstallType", 0, b::ActiveInstallType},
    {"IsActiveInstallTypeCustom", 0, b::IsActiveInstallTypeCustom},
    {"FeatureEnabled", 1, b::FeatureEnabled},
    {"ComponentEnabled", 1, b::ComponentEnabled},
    {"AbortInstall", 0, b::AbortInstall},
    {"SuspendInstall", 0, b::SuspendInstall},
    {"ResumeInstall", 0, b::ResumeInstall},
    {"GetVar", 1, b::GetVar},
    {"SetVar", 2, b::SetVar},
    {"SetLanguage", 1, b::SetLanguage},
    {"SetInstallType", 1, b::SetInstallType},
    {"SetPassword", 1, b::SetPassword},
    {"ParseText", 2, b::ParseText},
    {"LogOperation", 3, b::LogOperation},
    {"GetDstFileNameByID", 2, b::GetDstFileNameByID},
    {"SubStr", 3, b::SubStr},
    {"FindSubStr", 3, b::FindSubStr},
    {"Length", 1, b::Length},
    {"CompareText", 2, b::CompareText},
    {"ReplaceStr", 4, b::ReplaceStr},
    {"FilePath", 1, b::FilePath},
    {"FileName", 1, b::FileName},
    {"NormalPath", 1, b::NormalPath},
    {"RemoveBackslash", 1, b::RemoveBackslash},
    {"FileVersion", 1, KY_WINDOWS_ONLY(b::FileVersion)},
    {"FileDate", 1, KY_WINDOWS_ONLY(b::FileDate)},
    {"FileExists", 1, KY_WINDOWS_ONLY(b::FileExists)},
    {"FolderExists", 1, KY_WINDOWS_ONLY(b::FolderExists)},
    {"CreateFolder", 1, KY_WINDOWS_ONLY(b::CreateFolder)},
    {"FileSize", 1, KY_WINDOWS_ONLY(b::FileSize)},
    {"ShortFileName", 1, KY_WINDOWS_ONLY(b::ShortFileName)},
    {"RenameFile", 2, KY_WINDOWS_ONLY(b::RenameFile)},
    {"CopyFile", 2, KY_WINDOWS_ONLY(b::CopyFile)},
    {"DeleteFile", 1, KY_WINDOWS_ONLY(b::DeleteFile)},
    {"ClearFolder", 4, KY_WINDOWS_ONLY(b::ClearFolder)},
    {"Execute", 5, KY_WINDOWS_ONLY(b::Execute)},
    {"LoadFile", 1, KY_WINDOWS_ONLY(b::LoadFile)},
    {"SaveFile", 2, KY_WINDOWS_ONLY(b::SaveFile)},
    {"CallDLL", -1, b::CallDLL},
    {"RegKeyExists", 1, KY_WINDOWS_ONLY(b::RegKeyExists)},
    {"RegParamExists", 2, KY_WINDOWS_ONLY(b::RegParamExists)},
    {"GetRegParam", 3, KY_WINDOWS_ONLY(b::GetRegParam)},
    {"SetRegParam", 4, KY_WINDOWS_ONLY(b::SetRegParam)},
    {"DeleteRegKey", 1, KY_WINDOWS_ONLY(b::DeleteRegKey)},
    {"DeleteRegParam", 2, KY_WINDOWS_ONLY(b::DeleteRegParam)},
    {"Include", 2, b::Include},
    {"Exclude", 2, b::Exclude},
    {"GetListCount", 1, b::GetListCount},
    {"GetListStr", 2, b::GetListStr},
    {"SetListStr", 3, b::SetListStr},
    {"InsertListStr", 3, b::InsertListStr},
    {"AddListStr", 2, b::AddListStr},
    {"DeleteListStr", 2, b::DeleteListStr},
    {"FindListStr", 3, b::FindListStr},
    {"NETFrameworkInstalled", 0, KY_WINDOWS_ONLY(b::NETFrameworkInstalled)},
    {"NETFrameworkInstalled", 1, KY_WINDOWS_ONLY(b::NETFrameworkVersionInstalled)},
    {"WindowExists", 1, KY_WINDOWS_ONLY(b::WindowExists)},
    {"MutexExists", 1, KY_WINDOWS_ONLY(b::MutexExists)},
    {"Iif", 3, b::Iif},
    {"CompareVersion", 2, b::CompareVersion},
    {"CompareDate", 2, b::CompareDate},
    {"MessageBox", 4, KY_WINDOWS_ONLY(b::MessageBox)},
    {"Round", 1, b::Round},
};

}  // namespace

void RegisterBuiltinFunctions(TkyEvaluator& evaluator, const TkyBuiltinServices& services) {
  for (const TkyBuiltin& entry : kBuiltins) {
    // Without this test the closure would later call through a null pointer.
    if (!entry.Handler) continue;
    TkyBuiltinHandler handler = entry.Handler;
    // The closure keeps the address of the caller's object, not a copy, so a service connected
    // after registration is still found.
    const TkyBuiltinServices* connected = &services;
    // Both captures are plain pointers taken by value, so the closure stays valid after this loop
    // has ended.
    evaluator.AddFunction(entry.Name, entry.ParamCount,
                          [handler, connected](TztEvaluator& e, const TztFunction&, const std::vector<std::string>& arguments,
                                    TztContext& context, std::string& result) {
                            // The cast is unchecked: it relies on the closure being run by a
                            // TkyEvaluator, the type it was registered with. The braces fill
                            // TkyCall in the order of its members, so a member added or moved
                            // there has to be matched here.
                            TkyCall call{static_cast<TkyEvaluator&>(e), arguments, TkyEvaluator::ContextOf(context),
                                         result, *connected};
                            // A handler returns nothing; its answer is what it writes to the
                            // result text, and one that writes nothing leaves that text as the
                            // evaluator passed it.
                            handler(call);
                          });
  }
}

// Built anew at each call; the names point to string literals and stay valid after the list is
// gone.
std::vector<TkyBuiltinInfo> BuiltinFunctionList() {
  std::vector<TkyBuiltinInfo> list;
  for (const TkyBuiltin& entry : kBuiltins)
    if (entry.Handler) list.push_back({entry.Name, entry.ParamCount});
  return list;
}

}  // namespace ky
