// Self-registration of COM servers and type libraries: in process for the 32-bit view, and
// through the 64-bit helper program "comregc.exe" for 64-bit servers. None of these raises:
// every failure answers false.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ky {

// Runs a program and waits for it: (file, arguments, show command, folder) -> exit code, -1
// when it could not be started. Used for ".exe" servers and the helper program. The default
// (an empty runner) is RunServerProgram: it creates the process with the command line
// "\"file\" arguments" and pumps window messages while it waits. The owner of the
// registration (the engine context, a test) passes its own to every call.
using TServerProgramRunner = std::function<std::int32_t(const std::string& file, const std::string& arguments,
                                                        int show, const std::string& folder)>;
std::int32_t RunServerProgram(const std::string& file, const std::string& arguments, int show,
                              const std::string& folder);

// Whether `file` could be opened for reading (others may not write it meanwhile);
// `isImage` := it is a Windows executable image ("MZ" header whose new header is "PE\0\0").
bool IsPEImage(const std::string& file, bool& isImage);

// Registers a server: an ".exe" image runs with "/REGSERVER" (exit code 0 is success), a
// library image exporting "DllRegisterServer" has it called (a non-negative HRESULT is
// success); a failing server part gives false. Then the type library in the file is
// registered. True when the type library was registered, or when the server part ran and
// succeeded.
bool RegisterServerFile(const std::string& file, const TServerProgramRunner& runner = {});
// The same with "/UNREGSERVER", "DllUnregisterServer" and UnregisterTypeLibrary. Whether a
// library is a server is still decided by its "DllRegisterServer" export.
bool UnregisterServerFile(const std::string& file, const TServerProgramRunner& runner = {});

// Registers the type library of a file (a type library file, or the type library resource of
// an executable image) with its full path and the folder of its help file.
bool RegisterTypeLibrary(const std::string& file);
// Unregisters the type library of a file by its GUID, versions, locale and system kind,
// through "UnRegisterTypeLib" of the loaded "OLEAUT32.DLL" (false where it is missing).
bool UnregisterTypeLibrary(const std::string& file);

// The switches of the 64-bit helper program.
inline constexpr const char* kComRegServer = "--register-server";
inline constexpr const char* kComUnregServer = "--unregister-server";
inline constexpr const char* kComRegTypeLib = "--register-typelib";
inline constexpr const char* kComUnregTypeLib = "--unregister-typelib";

// Runs the helper program `helper` (the working folder's "comregc.exe") hidden with the file
// and one switch ("\"file\" --register-server") and waits for it: its exit code, 0 for
// success, -1 when it could not be started.
std::int32_t RunComRegHelper(const std::string& helper, const std::string& file, const std::string& action,
                             const TServerProgramRunner& runner = {});
// Two helper runs: "--register-server", then "--register-typelib". True when at least one of
// them ended with exit code 0.
bool RegisterServerFile64(const std::string& helper, const std::string& file,
                          const TServerProgramRunner& runner = {});
// The same with "--unregister-server" and "--unregister-typelib".
bool UnregisterServerFile64(const std::string& helper, const std::string& file,
                            const TServerProgramRunner& runner = {});

}  // namespace ky
