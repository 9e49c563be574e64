// Enumerations of the project model and the names their XML form is built from (ordinal
// order; the XML text is the name with the property's prefix removed, lower-cased).
#pragma once

#include <cstdint>

#include "xml/property.h"

namespace ky {

// Where an interrupted installation resumes.
enum TkyInstallState : std::uint8_t {
  isUnknown, isRunAppBeforeDialogs, isRunAppBeforeInstall, isRegServers, isRunAppAfterInstall,
  isRunAppBeforeUninstall, isRunAppAfterUninstall,
};
inline constexpr const char* kInstallStateNames[] = {
    "isUnknown", "isRunAppBeforeDialogs", "isRunAppBeforeInstall", "isRegServers", "isRunAppAfterInstall",
    "isRunAppBeforeUninstall", "isRunAppAfterUninstall"};

enum TkyInstallMode : std::uint8_t { imUnknown, imInstallMode, imAddRemove, imUninstallMode, imRepair };
inline constexpr const char* kInstallModeNames[] = {"imUnknown", "imInstallMode", "imAddRemove", "imUninstallMode",
                                                    "imRepair"};

// How a variable's value is obtained (XML prefix "vt").
enum TkyVarType : std::uint8_t { vtNormal, vtReg, vtIni, vtEnvVar };
inline constexpr const char* kVarTypeNames[] = {"vtNormal", "vtReg", "vtIni", "vtEnvVar"};

// What an installation item does.
enum class TkyInstallAction : std::uint8_t { add, remove };
inline constexpr const char* kInstallActionNames[] = {"add", "remove"};

// Flags of installation items and variables (a 16-bit set).
enum class TkyFlag : std::uint8_t {
  dont_log, no_version, reg_server, reg_font, dont_ask, dont_overwrite, external, shared, dont_wait,
  check_exitcode, encrypt, add_path, sys_envvar, dont_parse, dont_parse_identifiers, calc_expression,
};
inline constexpr const char* kFlagNames[] = {
    "dont_log", "no_version", "reg_server", "reg_font", "dont_ask", "dont_overwrite", "external", "shared",
    "dont_wait", "check_exitcode", "encrypt", "add_path", "sys_envvar", "dont_parse", "dont_parse_identifiers",
    "calc_expression"};
using TkyFlags = TSet<TkyFlag>;

// Window show state of shortcuts and programs (XML prefix "sc").
enum TkyShowCmd : std::uint8_t { scNormal, scMin, scMax, scHide };
inline constexpr const char* kShowCmdNames[] = {"scNormal", "scMin", "scMax", "scHide"};

// When a program runs.
enum class TkyWhenStart : std::uint8_t { after_install, before_install, before_uninstall, after_uninstall, before_dialogs };
inline constexpr const char* kWhenStartNames[] = {"after_install", "before_install", "before_uninstall",
                                                  "after_uninstall", "before_dialogs"};

// Registry value types of registry items.
enum class TkyRegType : std::uint8_t { str, int_, bin, mstr };
inline constexpr const char* kRegTypeNames[] = {"str", "int", "bin", "mstr"};

// Where a loop tests its condition (XML prefix "lt").
enum TkyLoopType : std::uint8_t { ltPreCond, ltPostCond };
inline constexpr const char* kLoopTypeNames[] = {"ltPreCond", "ltPostCond"};

// Whether an event script runs before or after the plug-ins.
enum class TkyEventWhenHandle : std::uint8_t { after_plugins, before_plugins };
inline constexpr const char* kEventWhenHandleNames[] = {"after_plugins", "before_plugins"};

}  // namespace ky
