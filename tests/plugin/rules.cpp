/*
 * Reads the plug-in's rules, picks the one that answers a message and formats text for commands
 * and the log. ParseConfig takes the tree from ParseXml and checks the actions before storing
 * them. FindRule then searches the rules in file order and counts their skip and times down inside
 * the Config, so the same Config must be passed for each message. Expand, LogValue and
 * ParseLoadInfo keep no state and work only on their arguments.
 */
#include "rules.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace ky::scripted {

namespace {

// Every action element and the attributes it needs.
struct ActionShape {
  const char* name;
  std::vector<const char*> required;
};

// CheckAction refuses an element that has no entry here, so a new action must be added to this
// table before a configuration can use it.
const std::vector<ActionShape>& ActionShapes() {
  static const std::vector<ActionShape> shapes = {
      {"setvar", {"name", "value"}}, {"getvar", {"name"}},     {"setfeature", {"id", "state"}},
      {"setinstalltype", {"id"}},    {"setpassword", {"value"}}, {"parse", {"text"}},
      {"calc", {"expression"}},      {"calcbool", {"expression"}}, {"script", {}},
      {"walk", {"command"}},         {"send", {"message"}},    {"result", {}},
      {"raise", {}},                 {"later", {"ms"}},
  };
  return shapes;
}

void CheckParams(const XmlNode& send) {
  for (const XmlNode& p : send.children) {
    if (p.name != "str" && p.name != "int" && p.name != "bool")
      throw std::invalid_argument("<" + send.name + ">: unknown parameter element <" + p.name + ">");
    // Only presence is tested: value="" passes, and the text of an <int> is not parsed at this
    // point.
    if (!p.Attribute("value"))
      throw std::invalid_argument("<" + p.name + ">: attribute \"value\" missing");
  }
}

void CheckAction(const XmlNode& action) {
  for (const ActionShape& shape : ActionShapes()) {
    if (action.name != shape.name) continue;
    for (const char* attr : shape.required)
      if (!action.Attribute(attr))
        throw std::invalid_argument("<" + action.name + ">: attribute \"" + attr + "\" missing");
    if (action.name == "send") CheckParams(action);
    // The children of <later> are actions themselves and are checked by the same rules, so one
    // <later> may hold another.
    if (action.name == "later")
      for (const XmlNode& inner : action.children) CheckAction(inner);
    if (action.name == "script" && action.children.size() != 1)
      throw std::invalid_argument("<script> must hold exactly one <actions> element");
    if (action.name == "result") {
      int kinds = (action.Attribute("str") ? 1 : 0) + (action.Attribute("int") ? 1 : 0) +
                  (action.Attribute("bool") ? 1 : 0);
      if (kinds != 1) throw std::invalid_argument("<result> needs exactly one of str, int, bool");
    }
    return;
  }
  throw std::invalid_argument("unknown action <" + action.name + ">");
}

bool SameText(std::string_view a, std::string_view b) { return ToLower(a) == ToLower(b); }

}  // namespace

int32_t ParseNumber(std::string_view text) {
  std::string_view t = text;
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  // The digits are read as unsigned and the sign is applied modulo 2^32, so "0xFFFFFFFF" gives -1
  // and "-5" gives -5, while "4294967296" is out of range. A second sign is refused, and so is a
  // bare "0x", which is read as decimal and stops at the 'x'.
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, base);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size())
    throw std::invalid_argument("not a number: \"" + std::string(text) + "\"");
  return static_cast<int32_t>(negative ? 0u - value : value);
}

Config ParseConfig(std::string_view xmlText) {
  Config config;
  XmlNode root = ParseXml(xmlText);
  for (const XmlNode& child : root.children) {
    if (child.name == "log") {
      config.logFile = child.AttributeOr("file", "");
    } else if (child.name == "on") {
      Rule rule;
      rule.event = child.AttributeOr("event", "*");
      for (const auto& [attr, value] : child.attributes) {
        if (attr == "event") continue;
        if (attr == "number") rule.number = ParseNumber(value);
        else if (attr == "times") rule.times = ParseNumber(value);
        else if (attr == "skip") rule.skip = ParseNumber(value);
        else if (attr == "answer") rule.answer = ParseNumber(value);
        else if (attr.size() > 1 && attr[0] == 'p' && attr.find_first_not_of("0123456789", 1) == std::string::npos)
          rule.paramEquals.emplace_back(ParseNumber(attr.substr(1)), value);
        else throw std::invalid_argument("<on>: unknown attribute \"" + attr + "\"");
      }
      // Checked while loading, so a malformed action stops the whole configuration instead of
      // failing when its rule fires.
      for (const XmlNode& action : child.children) CheckAction(action);
      rule.actions = child.children;
      config.rules.push_back(std::move(rule));
    } else {
      throw std::invalid_argument("unknown element <" + child.name + "> (expected <log> or <on>)");
    }
  }
  return config;
}

Rule* FindRule(Config& config, int32_t number, std::string_view name,
               const std::function<std::string(int32_t)>& paramText) {
  for (Rule& rule : config.rules) {
    if (rule.times == 0) continue;
    if (rule.event != "*" && !SameText(rule.event, name)) continue;
    if (rule.number != 0 && rule.number != number) continue;
    bool ok = true;
    for (const auto& [index, text] : rule.paramEquals)
      if (paramText(index) != text) {
        ok = false;
        break;
      }
    if (!ok) continue;
    // Skip counts only messages that pass the tests above. With skip 2 and times 1, the first two
    // matches go on to later rules, the third fires, and times is then 0, which turns the rule
    // off. A times of -1 is never counted down and so stays unlimited.
    if (rule.skip > 0) {
      --rule.skip;
      continue;
    }
    if (rule.times > 0) --rule.times;
    return &rule;
  }
  return nullptr;
}

// Makes one pass and does not scan inserted values again, so a parameter whose text is "{id}"
// comes out as "{id}".
std::string Expand(std::string_view text, const Substitutions& subs) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') {
      out += text[i];
      continue;
    }
    // Only the opening brace is doubled: "{{p0}" gives "{p0}", as a '}' outside a reference is
    // ordinary text.
    if (i + 1 < text.size() && text[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    size_t close = text.find('}', i);
    if (close == std::string_view::npos) {
      out += text.substr(i);
      break;
    }
    std::string_view ref = text.substr(i + 1, close - i - 1);
    // Accepts the prefix followed by nothing but digits, so "p12" gives 12 and "p1x" is refused.
    // The prefix alone counts as index 0 for "last" but not for "p".
    auto indexAfter = [&](std::string_view prefix, int32_t& index) {
      if (ref.substr(0, prefix.size()) != prefix) return false;
      std::string_view digits = ref.substr(prefix.size());
      if (digits.empty()) {
        index = 0;
        return prefix == "last";
      }
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
      return ec == std::errc() && end == digits.data() + digits.size() && index >= 0;
    };
    int32_t index = 0;
    if (ref == "id") out += std::to_string(subs.pluginID);
    else if (ref == "name") out += subs.pluginName;
    else if (ref == "answer") out += std::to_string(subs.lastAnswer);
    else if (indexAfter("last", index))
      out += static_cast<size_t>(index) < subs.lastResults.size() ? subs.lastResults[static_cast<size_t>(index)] : "";
    else if (indexAfter("p", index) && subs.param) out += subs.param(index);
    else out += text.substr(i, close - i + 1);
    i = close;
  }
  return out;
}

std::string Escape(std::string_view text) {
  std::string out;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Tested on the unsigned value, so bytes from 128 up pass unchanged even where char is
        // signed.
        if (c < 32) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string LogValue(int32_t type, std::string_view text) {
  switch (type) {
    case 1: return "i:" + std::string(text);
    case 2: return "b:" + std::string(text);
    default: return "s:\"" + Escape(text) + "\"";
  }
}

// The defaults arrive by value and are overwritten key by key. The first '=' splits the line, so
// "title=A=B" gives "A=B". Spaces before the '=' stay part of the key and keep it from matching. A
// bad engine number throws from ParseNumber.
LoadInfo ParseLoadInfo(std::string_view text, LoadInfo info) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key = ToLower(line.substr(0, eq));
    std::string_view value = line.substr(eq + 1);
    if (key == "name") info.name = std::string(value);
    else if (key == "title") info.title = std::string(value);
    else if (key == "engine") info.requiredEngineVersion = ParseNumber(value);
  }
  return info;
}

}  // namespace ky::scripted
