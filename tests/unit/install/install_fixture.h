// A main database, an in-memory machine, an install log and an action list connected as the
// engine connects them for an installation run.
#pragma once

#include "install/fake_system.h"
#include "install/installactions.h"
#include "install/installlog.h"
#include "model/model_fixture.h"

namespace ky::test {

class InstallFixture : public ModelFixture {
protected:
  static constexpr const char* kBackup = "C:\\TEMP\\WORK\\BAK\\";
  static constexpr const char* kLog = "C:\\Program Files\\App\\install.log";

  InstallFixture() {
    db->TempBackupPath = kBackup;
    sys.AddFolder(kBackup);
    sys.AddFolder("C:\\Program Files");
    actions->Attach(db.get(), &sys, &log);
    log.SetDatabase(db.get());
    SetVariable(db.get(), "InstallMode", "0");
  }

  // The start of an installation: the log's folder and the log file recorded, logging on.
  void StartLog() {
    log.SetPath(kLog);
    actions->ForceFolders(ExtractFilePath(kLog), true, "");
    actions->AddFileAction(kLog, TkyFlags{TkyFlag::dont_log}, "", false);
    log.EnableLog();
  }
  // The log file's text as the INI layer writes it.
  std::string LogText() {
    sys.IniRelease(kLog);
    return sys.Content(kLog);
  }

  FakeSystem sys;
  TInstallLog log{sys};
  std::unique_ptr<TInstallActions> actions = TInstallActions::Create();
};

}  // namespace ky::test
