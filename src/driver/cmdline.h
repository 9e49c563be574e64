// The setup command line: switches, their values and the command-line check. Portable.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ky {

class CommandLine {
public:
  CommandLine() = default;
  explicit CommandLine(std::vector<std::string> args) : args_(std::move(args)) {}

  // Splits a Windows command line: blanks separate arguments, double quotes group blanks
  // into an argument and are removed ("" inside quotes is one quote).
  static CommandLine Parse(const std::string& text);

  const std::vector<std::string>& Args() const { return args_; }

  // True when an argument is the switch (e.g. "r" matches "/r", "-R").
  bool HasSwitch(const std::string& name) const;
  // The value of the first argument that starts with the switch name with its colon
  // (e.g. "resume:"); the rest of the argument, possibly empty.
  std::optional<std::string> FirstValue(const std::string& nameWithColon) const;
  // The values of every such argument, in command-line order.
  std::vector<std::string> AllValues(const std::string& nameWithColon) const;

  // "/resume:": the folder, unquoted and ending with a backslash.
  std::optional<std::string> ResumeFolder() const;
  // "/exename:": the setup file, unquoted.
  std::optional<std::string> ExeName() const;
  // Every "/var:" as (name, value), split at the first "="; empty names are left out.
  std::vector<std::pair<std::string, std::string>> Variables() const;

  // The arguments after the program, each containing a space put in double quotes, joined
  // with single spaces.
  std::string ParamStr() const;

private:
  std::vector<std::string> args_;  // args_[0] is the program
};

struct CommandLineCheck {
  unsigned bits = 0;
  bool accepted = false;
  bool showBox = false;        // a rejection is reported unless "/s" was given
  int installMode = 0;         // 0 install, 1 uninstall, 2 maintenance
  int maintenanceMode = 0;     // 1 modify, 2 repair, 0 not chosen
};

// installedState: 0 (not installed or another version), 2 (this version installed).
CommandLineCheck CheckCommandLine(int installedState, const CommandLine& cmd);

}  // namespace ky
