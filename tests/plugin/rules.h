// The scripted plug-in's configuration: the log file and the rules, read from the plug-in's
// CustomConfig. The format is described at the top of scripted_plugin.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "minixml.h"

namespace ky::scripted {

struct Rule {
  std::string event;   // message name, compared without regard to case; "*" for any message
  int32_t number = 0;  // when not 0, the message number must be this
  std::vector<std::pair<int32_t, std::string>> paramEquals;  // param index -> text it must read as
  int32_t times = -1;  // how often the rule may still fire; -1 without limit
  int32_t skip = 0;    // how many matching messages still pass it over before it fires
  int32_t answer = 0;
  std::vector<XmlNode> actions;
};

struct Config {
  std::string logFile;
  std::vector<Rule> rules;
};

// Reads the configuration from the CustomConfig text: the root element's "log" and "on"
// children. Throws XmlError or std::invalid_argument (unknown action, missing attribute, bad
// number) with a message naming the problem.
Config ParseConfig(std::string_view xmlText);

// The first rule that matches the message and may still fire, or null. paramText(i) gives
// the i-th parameter of the message as text.
Rule* FindRule(Config& config, int32_t number, std::string_view name,
               const std::function<std::string(int32_t)>& paramText);

// A decimal or 0x-hexadecimal 32-bit number; throws std::invalid_argument naming the text.
int32_t ParseNumber(std::string_view text);

// Expands {p0}..{pN} (the message's parameters), {id}, {name}, {answer} and {last0}..{lastN}
// ({last} = {last0}: the result values of the last command sent); "{{" gives "{". Unknown
// references stay as written.
struct Substitutions {
  std::function<std::string(int32_t)> param;
  int32_t pluginID = 0;
  std::string pluginName;
  int32_t lastAnswer = 0;
  std::vector<std::string> lastResults;
};
std::string Expand(std::string_view text, const Substitutions& subs);

// A typed value as the log writes it: s:"text" (escaped), i:42, b:1.
std::string LogValue(int32_t type, std::string_view text);
std::string Escape(std::string_view text);

// The load-time description beside the DLL ("<dll without extension>.pluginfo"): lines
// name=..., title=..., engine=<required engine version>. Missing keys keep the defaults.
struct LoadInfo {
  std::string name;
  std::string title;
  int32_t requiredEngineVersion = 0x00040000;
};
LoadInfo ParseLoadInfo(std::string_view text, LoadInfo defaults);

}  // namespace ky::scripted
