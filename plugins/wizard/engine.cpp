/*
 * Turns plain C++ calls into messages to the engine, sent through the entry points held in info_,
 * which must be filled in before the first call. Nearly everything passes through Command, which
 * packs the arguments into a parameter block, sends the message and copies the result block into
 * strings. Single lookups take the first string, while the list methods ask again and again, each
 * reply naming the next id. SetResult works the other way round and writes into a block that came
 * with a message from the engine.
 */
#include "engine.h"

namespace wizard {

// Returns the engine's answer unchanged; its meaning depends on the message. Without arguments the
// params handle stays 0, and without a results vector no result block is created.
int TEngine::Command(int message, std::initializer_list<TArg> args, std::vector<std::string>* results) {
  KyInt32 params = 0;
  if (args.size()) {
    params = info_.CreateParamsBlock();
    for (const TArg& a : args) {
      if (a.kind == TArg::Str) info_.AddParamStr(params, a.text.c_str());
      else info_.AddParamInt(params, a.number);
    }
  }
  KyInt32 result = results ? info_.CreateParamsBlock() : 0;
  // The engine destroys the params block; the result block is the sender's.
  int answer = info_.SendMessageA(info_.PluginID, message, params, result, 0, 1);
  if (results) {
    results->clear();
    // Each text is copied, since the engine's pointers die with the block destroyed below.
    // Clearing first lets callers reuse one vector across calls.
    for (int i = 0, n = info_.GetParamCount(result); i < n; ++i) results->push_back(info_.GetParamStr(result, i));
    info_.DestroyParamsBlock(result);
  }
  return answer;
}

// An unknown variable and an empty one can't be told apart here if the engine returns no value for
// the former.
std::string TEngine::Var(const std::string& name) {
  std::vector<std::string> r;
  Command(CM_GETVARIABLE, {name}, &r);
  return r.empty() ? std::string() : r[0];
}

int TEngine::VarInt(const std::string& name, int defaultValue) {
  const std::string v = Var(name);
  if (v.empty()) return defaultValue;
  char* end = nullptr;
  long n = strtol(v.c_str(), &end, 10);
  // The whole text must be a number: "12" gives 12, but "12px" stops at the "p" and gives the
  // default. Empty text is caught earlier, because strtol would read it as a valid 0.
  return end && *end == 0 ? static_cast<int>(n) : defaultValue;
}

void TEngine::SetVar(const std::string& name, const std::string& value) { Command(CM_SETVARIABLE, {name, value}); }

std::string TEngine::Parse(const std::string& text) {
  std::vector<std::string> r;
  Command(CM_PARSETEXT, {text}, &r);
  // Without a result the text comes back unparsed, so a caller still has something to show.
  return r.empty() ? text : r[0];
}

std::string TEngine::Calc(const std::string& expression) {
  std::vector<std::string> r;
  Command(CM_CALCEXPRESSION, {expression, 0}, &r);
  return r.empty() ? std::string() : r[0];
}

// Starts with an empty id and follows the sixth value of each reply: "" may return A with next B,
// then B with an empty next, which ends the list. The size check protects the indexing, and the
// guard ends a chain that runs in a circle.
std::vector<TFeatureInfo> TEngine::Features() {
  std::vector<TFeatureInfo> out;
  std::string id;
  std::vector<std::string> r;
  for (int guard = 0; guard < 10000; ++guard) {
    if (Command(CM_GETFEATURE, {id}, &r) != 0 || r.size() < 6) break;
    TFeatureInfo f;
    f.id = r[0];
    f.name = r[1];
    f.description = r[2];
    // Booleans read as "1" or "0", so the first character decides; the empty test must precede it.
    f.required = !r[3].empty() && r[3][0] == '1';
    f.parent = r[4];
    out.push_back(f);
    id = r[5];
    if (id.empty()) break;
  }
  return out;
}

int TEngine::FeatureState(const std::string& id) { return Command(CM_GETFEATURESTATE, {id}); }
bool TEngine::SetFeatureState(const std::string& id, bool enable) {
  return Command(CM_SETFEATURESTATE, {id, enable ? 1 : 0}) == 0;
}
int TEngine::FeatureSize(const std::string& id) { return Command(CM_GETFEATURESIZE, {id}); }
int TEngine::SetupSize() { return Command(CM_GETSETUPSIZE, {}); }

// The same walk as in Features, with the next id in the fifth value.
std::vector<TInstallTypeInfo> TEngine::InstallTypes() {
  std::vector<TInstallTypeInfo> out;
  std::string id;
  std::vector<std::string> r;
  for (int guard = 0; guard < 1000; ++guard) {
    if (Command(CM_GETINSTALLTYPE, {id}, &r) != 0 || r.size() < 5) break;
    TInstallTypeInfo t;
    t.id = r[0];
    t.name = r[1];
    t.description = r[2];
    t.custom = !r[3].empty() && r[3][0] == '1';
    out.push_back(t);
    id = r[4];
    if (id.empty()) break;
  }
  return out;
}

int TEngine::InstallTypeSize(const std::string& id) { return Command(CM_GETINSTALLTYPESIZE, {id}); }
bool TEngine::SetInstallType(const std::string& id) { return Command(CM_SETINSTALLTYPE, {id}) == 0; }

// Here the third value is the next id; the first two form the pair.
std::vector<std::pair<std::string, std::string>> TEngine::Languages() {
  std::vector<std::pair<std::string, std::string>> out;
  std::string id;
  std::vector<std::string> r;
  for (int guard = 0; guard < 1000; ++guard) {
    if (Command(CM_GETLANGUAGE, {id}, &r) != 0 || r.size() < 3) break;
    out.emplace_back(r[0], r[1]);
    id = r[2];
    if (id.empty()) break;
  }
  return out;
}

bool TEngine::SetLanguage(const std::string& id) { return Command(CM_SETLANGUAGE, {id}) == 0; }
bool TEngine::SetPassword(const std::string& password) { return Command(CM_SETPASSWORD, {password}) == 0; }
bool TEngine::PasswordValid() { return Command(CM_ISPASSWORDVALID, {}) == 0; }
HICON TEngine::InstallIcon(bool small) {
  // The handle travels as the 32-bit answer and is widened through INT_PTR before the cast to a
  // pointer type.
  return reinterpret_cast<HICON>(static_cast<INT_PTR>(Command(CM_GETINSTALLICON, {small ? 1 : 0})));
}
void TEngine::AbortInstall() { Command(CM_ABORTINSTALL, {}); }

void TEngine::SetResult(int block, const std::string& value) {
  if (!block) return;
  // Overwrites the first value if the block already has one, otherwise appends it, so the result
  // is at index 0 either way. Handle 0 means the sender wants no result.
  if (info_.GetParamCount(block) > 0) info_.SetParamStr(block, 0, value.c_str());
  else info_.AddParamStr(block, value.c_str());
}

}  // namespace wizard
