// The scripted test plug-in: an interface plug-in without pages that plays the wizard from a
// script in its CustomConfig and writes down every message it receives.
//
// IDENTITY. The plug-in's Name is its library's file name without the extension, so copies
// of the DLL under different names ("scripted_a.dll", "scripted_b.dll") are different
// plug-ins and can be loaded together. A text file beside the library named like it with the
// extension ".pluginfo" may override what GetPluginInfo reports:
//     name=OtherName
//     title=Shown in warnings
//     engine=0x00040001        (RequiredEngineVersion; default 0x00040000)
//
// CONFIGURATION. On the first message it receives, the plug-in asks for its CustomConfig with
// CM_GETPCCUSTOMCONFIG. Inside the project's plugin element:
//
//   <plugin id="scripted_a">
//     <customconfig>
//       <log file="C:\test\wizard.log"/>
//       <on event="EV_LOAD"/>
//       <on event="EV_SHOWDIALOGS" p0="0" answer="0">
//         <setvar name="InstallPath" value="C:\Program Files\Demo"/>
//         <getvar name="InstallPath"/>
//         <setfeature id="Docs" state="0"/>
//         <setinstalltype id="Custom"/>
//         <setpassword value="secret"/>
//         <calc expression="1 + 2" extra="0"/>
//         <calcbool expression="%InstallMode% = 1"/>
//         <script extra="0"><actions><return expression="5"/></actions></script>
//         <walk command="CM_GETFEATURE"/>
//         <send message="CM_REGISTERFUNCTION"><str value="MyFunc"/><int value="2"/></send>
//         <send message="MY_NOTE" broadcast="1"><bool value="1"/></send>
//         <send message="EV_START" target="2"/>
//       </on>
//       <on event="EV_CALCFUNCTION" p1="MyFunc" answer="1">
//         <result str="{p4}+{p5}"/>
//       </on>
//       <on event="EV_START" times="1"><raise/></on>
//     </customconfig>
//   </plugin>
//
// <log file="..."/>: the file every received message is appended to, one line each.
//
// <on ...>: a rule. The rules are tried in order and the first that matches handles the
// message; a message that no rule matches is answered 0. Attributes:
//   event="NAME"   the message's name, without regard to case; "*" (or no event) for any
//   number="N"     the message's number must be N (for messages without a name)
//   p0="text" ...  parameter N of the message, read as text, must be exactly this
//   times="N"      the rule handles at most N messages, then it is passed over
//   skip="N"       the first N messages that match pass the rule over (for the N+1-th one)
//   answer="N"     the answer the plug-in gives (default 0)
// Its children are actions, run in order before the answer is given:
//   <setvar name= value=/>          CM_SETVARIABLE
//   <getvar name=/>                 CM_GETVARIABLE (the value is logged and kept in {last})
//   <setfeature id= state=/>        CM_SETFEATURESTATE (state 0 or 1)
//   <setinstalltype id=/>           CM_SETINSTALLTYPE
//   <setpassword value=/>           CM_SETPASSWORD (the password is logged as "***")
//   <parse text=/>                  CM_PARSETEXT
//   <calc expression= [extra=]/>    CM_CALCEXPRESSION
//   <calcbool expression= [extra=]/> CM_CALCBOOLEXPRESSION (the answer is the result)
//   <script [extra=]><actions>...</actions></script>  CM_CALCACTIONS with that element
//   <walk command= [from=] [next=]/>  sends CM_GETFEATURE, CM_GETINSTALLTYPE or CM_GETLANGUAGE
//                                   from the ID "from" (default: the first) and again with
//                                   the next ID (result value "next": 5, 4 and 2 by default)
//                                   until it is empty or the answer is not 0
//   <send message= [target=] [broadcast=] [destroy=] [result=]>params</send>
//                                   any command or message: message is a name (fixed or
//                                   registered by name) or a number; target sends to that one
//                                   plug-in (SendPluginMessage); broadcast="1"; destroy="0"
//                                   leaves the params block to the engine's scope instead of
//                                   having the engine destroy it; result="0" sends no result
//                                   block. The params are <str value=/>, <int value=/>,
//                                   <bool value=/> in order.
//   <result str=|int=|bool= [index=]/>  appends a value to the message's result block, or
//                                   sets the value at index
//   <later ms="N">actions</later>   runs the actions N milliseconds later, while the engine's
//                                   main thread handles window messages (for example while a
//                                   worker thread runs); they are logged as a line with
//                                   msg=0 name=later
//   <raise/>                        logs the line, then raises a system exception out of
//                                   EventProc (the engine must contain it)
// Values may refer to {p0}, {p1}... (the message's parameters as text), {id} (the plug-in's
// number), {name} (its Name), {answer} and {last0}, {last1}... ({last} = {last0}: the answer
// and the result values of the last command sent); "{{" is a literal "{". Numbers may be
// decimal or 0x-hexadecimal.
//
// LOG LINES, one per received message, written when the plug-in has handled it:
//   plugin=scripted_a id=1 msg=5 name=EV_SHOWDIALOGS params=[b:0] result=[...] answer=0
//       sent=[CM_SETVARIABLE(s:"InstallPath", s:"C:\\Demo")=0; CM_GETVARIABLE(s:"InstallPath")=0[s:"C:\\Demo"]]
// (on one line). Values are s:"text" (with \\ \" \n \r \t \xHH escapes), i:42 or b:1.
// result=[...] is present only when the message came with a result block and lists it after
// the plug-in's actions. answer=raise marks a message the plug-in raised an exception on. A
// configuration that cannot be read gives one line "plugin=... config-error="..."" (in the
// log file when the <log> element was read, else in "<library path>.log") and the plug-in
// then answers 0 to everything.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "plugin_core.h"

namespace ky::scripted {

namespace {

struct FixedMessage {
  const char* name;
  int32_t number;
};
#define KY_SCRIPTED_ENTRY(n) {#n, n},
constexpr FixedMessage kFixed[] = {KY_FOR_EACH_MESSAGE(KY_SCRIPTED_ENTRY)};
#undef KY_SCRIPTED_ENTRY

int32_t FixedNumber(std::string_view name) {
  std::string wanted = ToLower(name);
  for (const FixedMessage& m : kFixed)
    if (ToLower(m.name) == wanted) return m.number;
  return 0;
}

std::string FixedName(int32_t number) {
  for (const FixedMessage& m : kFixed)
    if (m.number == number) return m.name;
  return {};
}

bool IsNumber(std::string_view text) {
  try {
    ParseNumber(text);
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

std::string WithoutExtension(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t slash = path.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

void CopyText(char* dest, const std::string& text) {
  size_t n = text.size() < KY_PLUGIN_NAME_SIZE - 1 ? text.size() : KY_PLUGIN_NAME_SIZE - 1;
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

}  // namespace

struct ScriptedPlugin::Record {
  std::vector<std::string> sent;
};

ScriptedPlugin::ScriptedPlugin(IPluginEnvironment& env, TEventProc eventProc)
    : env_(env), eventProc_(eventProc) {}

void ScriptedPlugin::GetPluginInfo(TPluginInfo* info) {
  std::string path = env_.ModulePath();
  LoadInfo defaults;
  defaults.name = BaseName(path);
  defaults.title = "Scripted test plug-in " + defaults.name;
  load_ = defaults;
  std::ifstream side(WithoutExtension(path) + ".pluginfo", std::ios::binary);
  if (side) {
    std::stringstream text;
    text << side.rdbuf();
    try {
      load_ = ParseLoadInfo(text.str(), defaults);
    } catch (const std::invalid_argument&) {
      load_ = defaults;
    }
  }
  info->RequiredEngineVersion = load_.requiredEngineVersion;
  CopyText(info->Name, load_.name);
  CopyText(info->Title, load_.title);
  info->EventProc = eventProc_;
}

void ScriptedPlugin::SetStartupInfo(const TStartupInfo* info) {
  si_ = *info;
  started_ = true;
  subs_.pluginID = si_.PluginID;
  subs_.pluginName = load_.name;
}

std::string ScriptedPlugin::ParamText(int32_t block, int32_t index) {
  return block ? std::string(si_.GetParamStr(block, index)) : std::string();
}

std::string ScriptedPlugin::FormatBlock(int32_t block) {
  std::string out = "[";
  int32_t count = block ? si_.GetParamCount(block) : 0;
  for (int32_t i = 0; i < count; ++i) {
    if (i) out += ", ";
    int32_t type = si_.GetParamValueType(block, i);
    out += LogValue(type, si_.GetParamStr(block, i));
  }
  return out + "]";
}

void ScriptedPlugin::LoadConfig() {
  configLoaded_ = true;
  int32_t result = si_.CreateParamsBlock();
  si_.SendMessage(si_.PluginID, CM_GETPCCUSTOMCONFIG, 0, result, 0, 0);
  bool present = si_.GetParamCount(result) > 0;
  std::string text = present ? si_.GetParamStr(result, 0) : "";
  si_.DestroyParamsBlock(result);
  if (!present) return;  // no CustomConfig: nothing to do, nothing to log
  try {
    XmlNode root = ParseXml(text);
    for (const XmlNode& child : root.children)
      if (child.name == "log") config_.logFile = Expand(child.AttributeOr("file", ""), subs_);
    std::string logFile = config_.logFile;
    config_ = ParseConfig(text);
    config_.logFile = logFile;
  } catch (const std::exception& e) {
    configError_ = e.what();
    config_.rules.clear();
    if (config_.logFile.empty()) config_.logFile = env_.ModulePath() + ".log";
    WriteLog("plugin=" + load_.name + " config-error=\"" + Escape(configError_) + "\"");
  }
}

void ScriptedPlugin::WriteLog(const std::string& line) {
  if (config_.logFile.empty()) return;
  std::ofstream log(config_.logFile, std::ios::app | std::ios::binary);
  log << line << '\n';
}

int32_t ScriptedPlugin::Send(Record& rec, const std::string& message, const std::vector<Value>& values,
                             bool wantResult, bool broadcast, bool destroy, int32_t target) {
  int32_t number = IsNumber(message) ? ParseNumber(message) : FixedNumber(message);
  std::string label = number ? FixedName(number) : message;
  if (label.empty()) label = message;
  bool secret = number == CM_SETPASSWORD;

  int32_t params = 0;
  std::string shown;
  if (!values.empty()) {
    params = si_.CreateParamsBlock();
    for (const Value& v : values) {
      if (!shown.empty()) shown += ", ";
      switch (v.type) {
        case 'i': si_.AddParamInt(params, ParseNumber(v.text)); shown += "i:" + std::to_string(ParseNumber(v.text)); break;
        case 'b': {
          bool b = !v.text.empty() && v.text[0] == '1';
          si_.AddParamBool(params, b);
          shown += b ? "b:1" : "b:0";
          break;
        }
        default:
          si_.AddParamStr(params, v.text.c_str());
          shown += secret ? "s:\"***\"" : LogValue(0, v.text);
      }
    }
  }
  int32_t result = wantResult ? si_.CreateParamsBlock() : 0;
  int32_t answer;
  if (target >= 0) {
    answer = number ? si_.SendPluginMessage(target, number, params, result, destroy)
                    : si_.SendPluginMessageByName(target, message.c_str(), params, result, destroy);
  } else {
    answer = number ? si_.SendMessage(si_.PluginID, number, params, result, broadcast, destroy)
                    : si_.SendMessageByName(si_.PluginID, message.c_str(), params, result, broadcast, destroy);
  }
  std::string entry = label + "(" + shown + ")=" + std::to_string(answer);
  subs_.lastAnswer = answer;
  subs_.lastResults.clear();
  if (result) {
    entry += FormatBlock(result);
    for (int32_t i = 0, n = si_.GetParamCount(result); i < n; ++i) subs_.lastResults.push_back(si_.GetParamStr(result, i));
    si_.DestroyParamsBlock(result);
  }
  rec.sent.push_back(entry);
  return answer;
}

void ScriptedPlugin::RunAction(const XmlNode& a, Record& rec, int32_t result) {
  auto attr = [&](const char* n, const char* fallback = "") { return Expand(a.AttributeOr(n, fallback), subs_); };
  auto extra = [&] { return Value{'i', attr("extra", "0")}; };
  const std::string& kind = a.name;
  if (kind == "setvar") {
    Send(rec, "CM_SETVARIABLE", {{'s', attr("name")}, {'s', attr("value")}}, false, false, true, -1);
  } else if (kind == "getvar") {
    Send(rec, "CM_GETVARIABLE", {{'s', attr("name")}}, true, false, true, -1);
  } else if (kind == "setfeature") {
    Send(rec, "CM_SETFEATURESTATE", {{'s', attr("id")}, {'i', attr("state")}}, false, false, true, -1);
  } else if (kind == "setinstalltype") {
    Send(rec, "CM_SETINSTALLTYPE", {{'s', attr("id")}}, false, false, true, -1);
  } else if (kind == "setpassword") {
    Send(rec, "CM_SETPASSWORD", {{'s', attr("value")}}, false, false, true, -1);
  } else if (kind == "parse") {
    Send(rec, "CM_PARSETEXT", {{'s', attr("text")}}, true, false, true, -1);
  } else if (kind == "calc") {
    Send(rec, "CM_CALCEXPRESSION", {{'s', attr("expression")}, extra()}, true, false, true, -1);
  } else if (kind == "calcbool") {
    Send(rec, "CM_CALCBOOLEXPRESSION", {{'s', attr("expression")}, extra()}, false, false, true, -1);
  } else if (kind == "script") {
    Send(rec, "CM_CALCACTIONS", {{'s', WriteXml(a.children[0])}, extra()}, true, false, true, -1);
  } else if (kind == "walk") {
    std::string command = attr("command");
    int32_t number = IsNumber(command) ? ParseNumber(command) : FixedNumber(command);
    int32_t defaultNext = number == CM_GETFEATURE ? 5 : number == CM_GETINSTALLTYPE ? 4 : 2;
    int32_t next = ParseNumber(attr("next", std::to_string(defaultNext).c_str()));
    std::string id = attr("from");
    for (int step = 0; step < 10000; ++step) {
      if (Send(rec, command, {{'s', id}}, true, false, true, -1) != 0) break;
      if (static_cast<size_t>(next) >= subs_.lastResults.size()) break;
      id = subs_.lastResults[static_cast<size_t>(next)];
      if (id.empty()) break;
    }
  } else if (kind == "send") {
    std::vector<Value> values;
    for (const XmlNode& p : a.children)
      values.push_back({p.name == "int" ? 'i' : p.name == "bool" ? 'b' : 's', Expand(p.AttributeOr("value", ""), subs_)});
    std::string target = attr("target", "-1");
    Send(rec, attr("message"), values, attr("result", "1") != "0", attr("broadcast", "0") == "1",
         attr("destroy", "1") != "0", ParseNumber(target));
  } else if (kind == "later") {
    std::vector<XmlNode> actions = a.children;
    env_.After(ParseNumber(attr("ms")), [this, actions] { RunLater(actions); });
    rec.sent.push_back("later(i:" + std::to_string(ParseNumber(attr("ms"))) + ")=0");
  } else if (kind == "result") {
    const std::string* index = a.Attribute("index");
    int32_t i = index ? ParseNumber(Expand(*index, subs_)) : -1;
    if (a.Attribute("int")) {
      int32_t v = ParseNumber(attr("int"));
      index ? si_.SetParamInt(result, i, v) : si_.AddParamInt(result, v);
    } else if (a.Attribute("bool")) {
      std::string t = attr("bool");
      KyBool v = !t.empty() && t[0] == '1';
      index ? si_.SetParamBool(result, i, v) : si_.AddParamBool(result, v);
    } else {
      std::string v = attr("str");
      index ? si_.SetParamStr(result, i, v.c_str()) : si_.AddParamStr(result, v.c_str());
    }
  }
}

void ScriptedPlugin::RunLater(const std::vector<XmlNode>& actions) {
  Record rec;
  std::string failure;
  Substitutions saved = subs_;
  subs_.param = [](int32_t) { return std::string(); };
  try {
    for (const XmlNode& action : actions) RunAction(action, rec, 0);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  subs_.param = saved.param;
  std::string line = "plugin=" + load_.name + " id=" + std::to_string(si_.PluginID) +
                     " msg=0 name=later params=[] answer=0 sent=[";
  for (size_t i = 0; i < rec.sent.size(); ++i) line += (i ? "; " : "") + rec.sent[i];
  line += "]";
  if (!failure.empty()) line += " error=\"" + Escape(failure) + "\"";
  WriteLog(line);
}

int32_t ScriptedPlugin::EventProc(int32_t message, const char* name, int32_t params, int32_t result) {
  if (!started_) return 0;
  if (!configLoaded_) LoadConfig();
  std::string msgName = name ? name : "";
  std::string line = "plugin=" + load_.name + " id=" + std::to_string(si_.PluginID) +
                     " msg=" + std::to_string(message) + " name=" + msgName + " params=" + FormatBlock(params);

  // The message's parameters as the rules see them (its own, also inside nested sends).
  auto param = [this, params](int32_t i) { return ParamText(params, i); };
  Substitutions saved = subs_;
  subs_.param = param;
  Record rec;
  int32_t answer = 0;
  bool raise = false;
  std::string failure;
  if (Rule* rule = configError_.empty() ? FindRule(config_, message, msgName, param) : nullptr) {
    answer = rule->answer;
    try {
      for (const XmlNode& action : rule->actions) {
        if (action.name == "raise") {
          raise = true;
          break;
        }
        RunAction(action, rec, result);
      }
    } catch (const std::exception& e) {
      failure = e.what();  // a bad number in an action: logged, the answer stands
    }
  }
  subs_.param = saved.param;

  if (result) line += " result=" + FormatBlock(result);
  line += raise ? " answer=raise" : " answer=" + std::to_string(answer);
  line += " sent=[";
  for (size_t i = 0; i < rec.sent.size(); ++i) line += (i ? "; " : "") + rec.sent[i];
  line += "]";
  if (!failure.empty()) line += " error=\"" + Escape(failure) + "\"";
  WriteLog(line);
  if (raise) env_.Raise();
  return answer;
}

}  // namespace ky::scripted
