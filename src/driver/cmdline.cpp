/*
 * Turns the raw command line into arguments once, then answers every query by scanning that list
 * from index 1, so an empty list is harmless. The value queries all go through AllValues, and the
 * typed ones only reshape its text. CheckCommandLine combines the switches with the installed
 * state into one bit set, which decides acceptance first and the modes afterwards.
 */
#include "driver/cmdline.h"

#include "sys/paths.h"

namespace ky {

CommandLine CommandLine::Parse(const std::string& text) {
  std::vector<std::string> args;
  size_t i = 0, n = text.size();
  while (i < n) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || (text[i] != ' ' && text[i] != '\t'))) {
      // Quotes may open in the middle of an argument: /var:A="x y" becomes the single argument
      // /var:A=x y. A pair of quotes standing alone still yields an empty argument.
      if (text[i] == '"') {
        if (quoted && i + 1 < n && text[i + 1] == '"') {
          arg += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
      } else {
        arg += text[i];
      }
      ++i;
    }
    args.push_back(arg);
  }
  return CommandLine(std::move(args));
}

// A lone "/" or "-" is an ordinary argument, so substr(1) on a switch is never empty.
static bool IsSwitch(const std::string& arg) { return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-'); }

bool CommandLine::HasSwitch(const std::string& name) const {
  for (size_t i = 1; i < args_.size(); ++i)
    if (IsSwitch(args_[i]) && SameText(args_[i].substr(1), name)) return true;
  return false;
}

std::vector<std::string> CommandLine::AllValues(const std::string& nameWithColon) const {
  std::vector<std::string> values;
  for (size_t i = 1; i < args_.size(); ++i) {
    const std::string& a = args_[i];
    // The size test lets an empty value through: "/resume:" has 8 characters against 7 for the
    // name, and gives "".
    if (IsSwitch(a) && a.size() > nameWithColon.size() && SameText(a.substr(1, nameWithColon.size()), nameWithColon))
      values.push_back(a.substr(1 + nameWithColon.size()));
  }
  return values;
}

std::optional<std::string> CommandLine::FirstValue(const std::string& nameWithColon) const {
  auto values = AllValues(nameWithColon);
  if (values.empty()) return std::nullopt;
  return values.front();
}

std::optional<std::string> CommandLine::ResumeFolder() const {
  auto v = FirstValue("resume:");
  if (!v) return std::nullopt;
  return NormalPath(*v);
}

std::optional<std::string> CommandLine::ExeName() const {
  auto v = FirstValue("exename:");
  if (!v) return std::nullopt;
  return Unquote(*v);
}

std::vector<std::pair<std::string, std::string>> CommandLine::Variables() const {
  std::vector<std::pair<std::string, std::string>> vars;
  for (const auto& text : AllValues("var:")) {
    size_t eq = text.find('=');
    std::string name = eq == std::string::npos ? text : text.substr(0, eq);
    // Without "=" the whole text is the name and the value is empty.
    std::string value = eq == std::string::npos ? std::string() : text.substr(eq + 1);
    if (!name.empty()) vars.emplace_back(name, value);
  }
  return vars;
}

std::string CommandLine::ParamStr() const {
  std::string out;
  for (size_t i = 1; i < args_.size(); ++i) {
    if (i > 1) out += ' ';
    if (args_[i].find(' ') != std::string::npos)
      out += '"' + args_[i] + '"';
    else
      out += args_[i];
  }
  return out;
}

CommandLineCheck CheckCommandLine(int installedState, const CommandLine& cmd) {
  CommandLineCheck c;
  if (installedState == 0) c.bits |= 0x10;
  if (installedState == 2) c.bits |= 0x40;
  if (cmd.HasSwitch("r")) c.bits |= 0x02;
  if (cmd.HasSwitch("u")) c.bits |= 0x08;
  if (cmd.HasSwitch("c")) c.bits |= 0x04;
  if (cmd.HasSwitch("s")) {
    // Must run before 0x01 is added, as the comparison needs the installed bit alone: 0x40 becomes
    // 0x48, then 0x49, which is accepted as an uninstallation.
    if (c.bits == 0x40) c.bits |= 0x08;  // "/s" alone on an installed product uninstalls
    c.bits |= 0x01;
  }
  // Each accepted value holds at most one of the r, u and c bits, so the order of the branches
  // below does not matter. "/r /u" on an installed product gives 0x4A and is rejected.
  switch (c.bits) {
    case 0x10: case 0x11: case 0x40: case 0x42: case 0x43: case 0x48: case 0x49: case 0x44:
      c.accepted = true;
      break;
    default:
      c.accepted = false;
      c.showBox = (c.bits & 0x01) == 0;
      return c;
  }
  c.installMode = installedState;
  c.maintenanceMode = 0;
  if (c.bits & 0x02) {
    c.installMode = 2;
    c.maintenanceMode = 2;
  } else if (c.bits & 0x04) {
    c.installMode = 2;
    c.maintenanceMode = 1;
  } else if (c.bits & 0x08) {
    c.installMode = 1;
    c.maintenanceMode = 0;
  }
  return c;
}

}  // namespace ky
