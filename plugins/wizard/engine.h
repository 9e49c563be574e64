// The wizard's side of the plug-in interface: the engine's entry points and the commands the
// wizard sends, each a plain function over parameter blocks. Nothing here knows a window.
#pragma once
#include <windows.h>
#include "kyplugin.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace wizard {

// One value of a command's params block.
struct TArg {
  enum Kind { Str, Int } kind;
  std::string text;
  int number;
  TArg(const char* s) : kind(Str), text(s), number(0) {}
  TArg(const std::string& s) : kind(Str), text(s), number(0) {}
  TArg(int n) : kind(Int), number(n) {}
};

// A feature as CM_GETFEATURE describes it.
struct TFeatureInfo {
  std::string id, name, description, parent;
  bool required = false;
};

// An install type as CM_GETINSTALLTYPE describes it.
struct TInstallTypeInfo {
  std::string id, name, description;
  bool custom = false;
};

class TEngine {
public:
  void Attach(const TStartupInfo& info) { info_ = info; }
  int PluginID() const { return info_.PluginID; }

  // Sends a command with the given params; the result block's values land in `results`.
  int Command(int message, std::initializer_list<TArg> args, std::vector<std::string>* results = nullptr);

  std::string Var(const std::string& name);
  int VarInt(const std::string& name, int defaultValue);
  void SetVar(const std::string& name, const std::string& value);
  std::string Parse(const std::string& text);
  std::string Calc(const std::string& expression);  // an expression of the engine, as text

  std::vector<TFeatureInfo> Features();
  int FeatureState(const std::string& id);
  bool SetFeatureState(const std::string& id, bool enable);
  int FeatureSize(const std::string& id);
  int SetupSize();

  std::vector<TInstallTypeInfo> InstallTypes();
  int InstallTypeSize(const std::string& id);
  bool SetInstallType(const std::string& id);

  // (identifier, display name) of every language of the setup.
  std::vector<std::pair<std::string, std::string>> Languages();
  bool SetLanguage(const std::string& id);
  bool SetPassword(const std::string& password);
  bool PasswordValid();
  HICON InstallIcon(bool small);
  void AbortInstall();

  // Reading a message's own blocks.
  std::string Str(int block, int index) const { return info_.GetParamStr(block, index); }
  int Int(int block, int index) const { return info_.GetParamInt(block, index); }
  bool Bool(int block, int index) const { return info_.GetParamBool(block, index) != 0; }
  int Count(int block) const { return info_.GetParamCount(block); }
  void SetResult(int block, const std::string& value);

private:
  TStartupInfo info_{};
};

}  // namespace wizard
