// Test seam of the system layer: a test installs a FaultHooks object through which chosen
// calls fail (a key that cannot be created, a file that cannot be deleted) and chosen paths
// count as protected system files. Without hooks every check is one null-pointer test.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ky {

// The calls that can be made to fail. The subject is the call's main argument: the registry
// path (with "\" and the value name for value operations) or the file path.
enum class FaultPoint {
  KeyOpen,        // OpenRegPath
  KeyCreate,      // CreateRegPath
  ValueSet,       // WriteParamRaw and the writes built on it
  ValueDelete,    // DeleteParam
  KeyDelete,      // DeleteKey (the key's own deletion)
  FileDelete,     // DeleteFile
  FileCopy,       // CopyFileWithProgress (subject: the target)
  FileSave,       // SaveFile
  FileLoad,       // LoadFile
  RestartReplace, // ReplaceAtRestart (subject: the source)
  ShellLinkSave,  // TztShellLink::Save (subject: the link file)
  IniFileOpen,    // the INI cache opening a file (subject: the full file name)
};

class FaultHooks {
public:
  virtual ~FaultHooks() = default;
  // True when the call at point on subject must fail.
  virtual bool Fail(FaultPoint point, const std::string& subject) = 0;
  // True when path must count as a protected system file.
  virtual bool IsProtected(const std::string& path) = 0;
};

namespace detail {
inline FaultHooks*& ActiveFaultHooks() {
  static FaultHooks* hooks = nullptr;
  return hooks;
}
}  // namespace detail

inline void SetFaultHooks(FaultHooks* hooks) { detail::ActiveFaultHooks() = hooks; }

inline bool FaultInjected(FaultPoint point, const std::string& subject) {
  FaultHooks* h = detail::ActiveFaultHooks();
  return h != nullptr && h->Fail(point, subject);
}

// A simple plan for tests: each rule fails one point for subjects equal to a text (ignoring
// ASCII case; "*" matches every subject). Installed for its lifetime.
class FaultPlan : public FaultHooks {
public:
  FaultPlan() { SetFaultHooks(this); }
  ~FaultPlan() override { SetFaultHooks(nullptr); }
  FaultPlan(const FaultPlan&) = delete;
  FaultPlan& operator=(const FaultPlan&) = delete;

  FaultPlan& FailOn(FaultPoint point, std::string subject) {
    rules_.emplace_back(point, std::move(subject));
    return *this;
  }
  FaultPlan& Protect(std::string path) {
    protected_.push_back(std::move(path));
    return *this;
  }
  bool Fail(FaultPoint point, const std::string& subject) override {
    for (const auto& [p, s] : rules_)
      if (p == point && (s == "*" || Same(s, subject))) return true;
    return false;
  }
  bool IsProtected(const std::string& path) override {
    for (const auto& p : protected_)
      if (Same(p, path)) return true;
    return false;
  }

private:
  static bool Same(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      char x = a[i], y = b[i];
      if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
      if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
      if (x != y) return false;
    }
    return true;
  }
  std::vector<std::pair<FaultPoint, std::string>> rules_;
  std::vector<std::string> protected_;
};

}  // namespace ky
