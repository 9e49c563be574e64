/*
 * Builds the process-wide install records on first use and hands out references to them, so that
 * every caller works on the same log, action list and registration callbacks.
 */
#include "install/installsystem.h"

#include "install/installactions.h"
#include "install/installlog.h"

namespace ky {

TServerRegistration& ServerRegistration() {
  static TServerRegistration registration;
  return registration;
}

std::function<bool(const std::string&, const std::string&, bool)>& EnvironmentSetter() {
  static std::function<bool(const std::string&, const std::string&, bool)> setter;
  return setter;
}

TInstallLog& InstallLog() {
#ifdef _WIN32
  static TInstallLog log(WindowsInstallSystem());
#else
  static TInstallLog log;
#endif
  return log;
}

TInstallActions& InstallActions() {
  // The initializer asks for the log, which is therefore complete before this list is and, at
  // exit, destroyed after the list that uses it.
  static std::unique_ptr<TInstallActions> actions = [] {
    auto list = TInstallActions::Create(nullptr);
#ifdef _WIN32
    list->Attach(nullptr, &WindowsInstallSystem(), &InstallLog());
#else
    list->Attach(nullptr, nullptr, &InstallLog());
#endif
    return list;
  }();
  return *actions;
}

void AttachInstallRecords(TkyMainDatabase* db) {
  TInstallActions& actions = InstallActions();
  actions.SetDatabase(db);
  InstallLog().SetDatabase(db);
}

}  // namespace ky
