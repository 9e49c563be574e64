/*
 * Compares the text of the install log, byte for byte, with what a run on an in-memory machine
 * should leave in it. Records reach the log in two ways: calls on the log write at once, while
 * actions wait in the list until WriteLog turns them into lines. Both need a path and then
 * EnableLog, which StartLog does in that order, whereas deleting works with a path alone. The
 * variables InstallMode, LogFile, InstallPath and UninstallPath decide how duplicates are handled
 * and where the log lies.
 */
#include <gtest/gtest.h>

#include "install/install_fixture.h"

namespace ky::test {
namespace {

class InstallLogTest : public InstallFixture {};

TEST_F(InstallLogTest, ASuccessfulFirstInstallationWritesEveryKindOfRecord) {
  StartLog();
  log.LogString("AppID", "Demo");
  log.LogString("AdminRights", "1");
  log.LogSharedFile("Core", "C:\\App\\shared.dll");
  log.LogRunApp("Core", TLogSection::PreRunApp,
                RunAppLogKey("C:\\App\\clean.exe", "/q", "C:\\App", 0, "Cleaning", true, false));
  log.LogRunApp("Core", TLogSection::RunApp, RunAppLogKey("notes.txt", "", "", 3, "", false, true));

  TInstallFile* server = actions->AddAction<TInstallFile>("Core");
  server->FileName = "C:\\App\\a.dll";
  server->Flags = TkyFlags{TkyFlag::reg_server};
  TInstallFile* font = actions->AddAction<TInstallFile>("Core");
  font->FileName = "C:\\WINDOWS\\Fonts\\demo.ttf";
  font->Flags = TkyFlags{TkyFlag::reg_font};
  font->FontName = "Demo (TrueType)";
  TInstallFile* unlogged = actions->AddAction<TInstallFile>("Core");
  unlogged->FileName = "C:\\App\\quiet.txt";
  unlogged->Log = false;
  TInstallReg* reg = actions->AddAction<TInstallReg>("Core");
  // The double quotes around the key belong to the action only; the log line has the bare key
  // followed by the parameter in single quotes.
  reg->Key = "\"HKLM\\SOFTWARE\\Demo\"";
  reg->Param = "Path";
  actions->AddIniAction("C:\\WINDOWS\\win.ini", "Demo", "Run", "", true, "Core");
  actions->AddShortcutAction("C:\\Menu\\Demo.lnk", true, "Core");
  actions->AddAction<TInstallRegKey>("Core")->Key = "HKLM\\SOFTWARE\\Demo";
  // The value is logged only for PATH, as 1 and the pieces; DEMOHOME gets 0 and nothing after the
  // comma, and QUIET, with its last argument false, gets no line.
  actions->AddEnvVarAction("PATH", "C:\\App;C:\\App\\bin", "C:\\bin", true, true, true);
  actions->AddEnvVarAction("DEMOHOME", "C:\\App", "", false, false, true);
  actions->AddEnvVarAction("QUIET", "1", "", false, false, false);
  actions->LogInstalledFeature("Main");
  actions->WriteLog();
  log.WriteEntry("InstallLanguage", "LangID", "ENU");

  // Sections stand in the order of their first write. InstalledFeature therefore comes before
  // CreateDirs, although StartLog recorded the folder first: the folder is an action and waits for
  // WriteLog.
  EXPECT_EQ(LogText(),
            "[Strings]\r\nAppID=Demo\r\nAdminRights=1\r\n\r\n"
            "[Core.SharedFiles]\r\nC:\\App\\shared.dll=\r\n\r\n"
            "[Core.PreRunApp]\r\n'C:\\App\\clean.exe','/q','C:\\App',0,'Cleaning',1,0=\r\n\r\n"
            "[Core.RunApp]\r\n'notes.txt','','',3,'',0,1=\r\n\r\n"
            "[InstalledFeature]\r\nMain=\r\n\r\n"
            "[CreateDirs]\r\nC:\\Program Files\\App=\r\n\r\n"
            "[Core.CopyFiles]\r\nC:\\App\\a.dll=\r\nC:\\WINDOWS\\Fonts\\demo.ttf=\r\n\r\n"
            "[Core.RegServers]\r\nC:\\App\\a.dll=\r\n\r\n"
            "[Core.RegFonts]\r\nDemo (TrueType)=C:\\WINDOWS\\Fonts\\demo.ttf\r\n\r\n"
            "[Core.AddReg]\r\nHKLM\\SOFTWARE\\Demo\\'Path'=\r\n\r\n"
            "[Core.AddIni]\r\n'C:\\WINDOWS\\win.ini','Demo','Run'=\r\n\r\n"
            "[Core.Shortcuts]\r\nC:\\Menu\\Demo.lnk=\r\n\r\n"
            "[Core.CreateKeys]\r\nHKLM\\SOFTWARE\\Demo=\r\n\r\n"
            "[EnvVars]\r\nPATH=1,C:\\App;C:\\App\\bin\r\nDEMOHOME=0,\r\n\r\n"
            "[InstallLanguage]\r\nLangID=ENU\r\n\r\n");
}

TEST_F(InstallLogTest, FileAndFolderRecordsAreAppendedOnlyInAFirstInstallation) {
  struct Case {
    const char* mode;
    const char* text;
  } cases[] = {
      {"0", "[Core.CopyFiles]\r\nC:\\App\\a.txt=\r\nC:\\App\\a.txt=\r\n\r\n[Core.CreateDirs]\r\nC:\\App=\r\nC:\\App=\r\n\r\n"},
      {"2", "[Core.CopyFiles]\r\nC:\\App\\a.txt=\r\n\r\n[Core.CreateDirs]\r\nC:\\App=\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SetVariable(db.get(), "InstallMode", c.mode);
    // Each mode starts from a machine without files and an empty action list; otherwise the second
    // log would be added to the first one's lines.
    sys.s.files.clear();
    sys.AddFolder("C:\\Program Files\\App");
    log.SetPath(kLog);
    log.EnableLog();
    actions->Clear();
    // Two equal pairs of actions: mode 0 writes each of them, while mode 2 finds the lines of the
    // first pair and skips the second.
    for (int i = 0; i < 2; ++i) {
      actions->AddAction<TInstallFile>("Core")->FileName = "C:\\App\\a.txt";
      actions->AddAction<TInstallFolder>("Core")->Folder = "C:\\App";
    }
    actions->WriteLog();
    EXPECT_EQ(LogText(), c.text) << "InstallMode " << c.mode;
  }
}

TEST_F(InstallLogTest, NothingIsWrittenBeforeLoggingIsOnOrWithoutAPath) {
  actions->AddAction<TInstallFile>("Core")->FileName = "C:\\App\\a.txt";
  log.SetPath(kLog);
  actions->WriteLog();
  log.AddLogRecord("Extra", "k=v");
  log.LogSharedFile("Core", "C:\\x.dll");
  EXPECT_FALSE(log.LogEntryExists("Core.CopyFiles", "C:\\App\\a.txt"));
  log.EnableLog();
  log.SetPath("");
  EXPECT_FALSE(log.LogEnabled());
  actions->WriteLog();
  // Lines still held by the INI layer would be written out here, so the missing file shows that
  // none were waiting there either.
  sys.IniReleaseAll();
  EXPECT_FALSE(sys.FileExists(kLog));
}

TEST_F(InstallLogTest, PluginRecordsAreExpandedSplitAtTheFirstEqualsAndDeletedBySectionOrKey) {
  SetVariable(db.get(), "Part", "Extra");
  StartLog();
  // Section and record are both expanded: the record amounts to Extra=a=b, and the cut at the
  // first equals sign leaves the key Extra with the value a=b.
  log.AddLogRecord("%Part%.Data", "%Part%=a=b");
  log.AddLogRecord("Plain", "NoValue");
  log.AddLogRecord("Plain", "Key=");
  EXPECT_TRUE(log.LogEntryExists("Extra.Data", "Extra"));
  EXPECT_EQ(log.ReadEntry("Extra.Data", "Extra", "?"), "a=b");
  EXPECT_TRUE(log.LogEntryExists("Plain", "NoValue"));
  EXPECT_FALSE(log.LogEntryExists("Plain", "Missing"));
  EXPECT_EQ(LogText(), "[Extra.Data]\r\nExtra=a=b\r\n\r\n[Plain]\r\nNoValue=\r\nKey=\r\n\r\n");

  log.DeleteLogRecord("", "NoValue");  // no section: nothing
  log.DeleteLogRecord("Plain", "NoValue");
  EXPECT_EQ(LogText(), "[Extra.Data]\r\nExtra=a=b\r\n\r\n[Plain]\r\nKey=\r\n\r\n");
  // An empty key deletes the whole section, header included.
  log.DeleteLogRecord("Extra.Data", "");
  EXPECT_EQ(LogText(), "[Plain]\r\nKey=\r\n\r\n");
}

TEST_F(InstallLogTest, DeletingARecordDoesNotNeedLogging) {
  sys.AddFile(kLog, "[Core.CopyFiles]\r\nC:\\a=\r\nC:\\b=\r\n\r\n");
  log.SetPath(kLog);
  log.DeleteLogRecord("Core.CopyFiles", "C:\\a");
  EXPECT_EQ(LogText(), "[Core.CopyFiles]\r\nC:\\b=\r\n\r\n");
}

TEST_F(InstallLogTest, LogPathsFollowTheVariables) {
  SetVariable(db.get(), "InstallPath", "C:\\Demo");
  EXPECT_EQ(DriverLogPath(db.get()), "C:\\Demo\\install.log");
  EXPECT_EQ(InstallationLogPath(db.get()), "C:\\Demo\\install.log");  // empty LogFile: the uninstall folder
  SetVariable(db.get(), "UninstallPath", "C:\\Demo\\Uninst\\");
  // Emptied again because the path worked out is stored back into LogFile, and a filled LogFile
  // wins over the folders, as D:\my.log shows below.
  SetVariable(db.get(), "LogFile", "");
  // A maintenance run reads the log where the installation wrote it.
  EXPECT_EQ(DriverLogPath(db.get()), "C:\\Demo\\Uninst\\install.log");
  EXPECT_EQ(InstallationLogPath(db.get()), "C:\\Demo\\Uninst\\install.log");
  EXPECT_EQ(GetVariable(db.get(), "LogFile", ""), "C:\\Demo\\Uninst\\install.log");
  SetVariable(db.get(), "LogFile", "D:\\my.log");
  EXPECT_EQ(InstallationLogPath(db.get()), "D:\\my.log");
}

TEST_F(InstallLogTest, SectionKindsAreNumberedInTableOrder) {
  EXPECT_EQ(LogSectionKind("copyfiles"), 1);
  EXPECT_EQ(LogSectionKind("SharedAssemblies"), 12);
  EXPECT_EQ(LogSectionKind("RunApp"), 11);
  EXPECT_EQ(LogSectionKind("Strings"), 0);
  EXPECT_EQ(ComponentSection("Core", TLogSection::CreateKeys), "Core.CreateKeys");
  // Without a component there is no leading dot, which gives plain sections such as the
  // [CreateDirs] that StartLog's folder goes into.
  EXPECT_EQ(ComponentSection("", TLogSection::CopyFiles), "CopyFiles");
}

}  // namespace
}  // namespace ky::test
