/*
 * Checks that a list of install actions can be saved as XML and read back without losing what a
 * rollback needs. One test fills a list with seven kinds of action, compares the saved text with
 * an exact string, loads it and saves it again. Another feeds the loader an element it does not
 * know. The last records changes to the fixture's system, carries the records through XML into a
 * second list and rolls back from there, which requires attaching that list to the database,
 * system and log first.
 */
#include <gtest/gtest.h>

#include "install/install_fixture.h"

namespace ky::test {
namespace {

class ActionsXml : public InstallFixture {};

// Properties that still have their default are left out: the file's Log stays true and is not
// written, while the registry entry's false appears as log="0". Attributes come in alphabetical
// order, whatever the order of assignment, so a new property has to be placed accordingly in the
// expected text.
TEST_F(ActionsXml, EveryKindIsSavedWithOnlyItsSetPropertiesAndLoadedBack) {
  TInstallFile* f = actions->AddAction<TInstallFile>("Core");
  f->FileName = "C:\\App\\a.dll";
  f->BackupFileName = "C:\\T\\BAK1";
  f->Flags = TkyFlags{TkyFlag::reg_server, TkyFlag::shared};
  f->Existed = true;
  f->InUse = true;  // not part of the XML form
  f->TmpFileName = "C:\\App\\ky1.tmp";
  TInstallReg* r = actions->AddAction<TInstallReg>("Core");
  r->Key = "HKLM\\SOFTWARE\\Demo";
  r->Param = "List";
  r->OldType = 7;
  // The line break must be saved as character references. An XML reader turns raw breaks inside an
  // attribute into spaces, and strip below would remove them from the compared text.
  r->OldValue = "a\r\nb";
  r->Log = false;
  TInstallIni* i = actions->AddIniAction("C:\\w.ini", "S", "k", "old", true, "");
  i->DontRollback = true;
  actions->AddShortcutAction("C:\\Menu\\Demo.lnk", true, "Core");
  actions->AddAction<TInstallFolder>("")->Folder = "C:\\App";
  actions->AddAction<TInstallRegKey>("Core")->Key = "HKLM\\SOFTWARE\\Demo";
  actions->AddEnvVarAction("PATH", "C:\\App", "", true, true, true);

  const std::string xml = actions->SaveToString(TInstallActions::kRootName);
  const std::string expected =
      "<installactions>"
      "<file backupfilename=\"C:\\T\\BAK1\" cmpid=\"Core\" existed=\"1\" filename=\"C:\\App\\a.dll\" "
      "flags=\"reg_server,shared\" tmpfilename=\"C:\\App\\ky1.tmp\"/>"
      "<reg cmpid=\"Core\" key=\"HKLM\\SOFTWARE\\Demo\" log=\"0\" oldtype=\"7\" oldvalue=\"a&#x0D;&#x0A;b\" "
      "param=\"List\"/>"
      "<ini dontrollback=\"1\" inifile=\"C:\\w.ini\" oldvalue=\"old\" param=\"k\" section=\"S\"/>"
      "<shortcut cmpid=\"Core\" linkfile=\"C:\\Menu\\Demo.lnk\"/>"
      "<folder folder=\"C:\\App\"/>"
      "<regkey cmpid=\"Core\" key=\"HKLM\\SOFTWARE\\Demo\"/>"
      "<envvar addpath=\"1\" name=\"PATH\" sysvar=\"1\" value=\"C:\\App\"/>"
      "</installactions>";
  auto strip = [](const std::string& s) {  // the writer's line breaks and indentation
    std::string out;
    for (char ch : s)
      if (ch != '\r' && ch != '\n' && ch != '\t') out += ch;
    return out;
  };
  EXPECT_EQ(strip(xml.substr(xml.find("<installactions"))), expected);

  auto loaded = TInstallActions::Create();
  loaded->LoadFromString(xml, TInstallActions::kRootName);
  // This has to stop the test on failure, because the lines below reach for items up to index 6.
  ASSERT_EQ(loaded->Count(), 7);
  auto* lf = loaded->ItemAs<TInstallFile>(0);
  ASSERT_NE(lf, nullptr);
  EXPECT_FALSE(lf->InUse);
  // The XML holds no log attribute for this file, so the value comes from the default of a newly
  // made action.
  EXPECT_TRUE(lf->Log);
  EXPECT_TRUE(lf->Flags.Has(TkyFlag::shared));
  auto* lr = loaded->ItemAs<TInstallReg>(1);
  ASSERT_NE(lr, nullptr);
  EXPECT_EQ(lr->OldValue, "a\r\nb");
  EXPECT_FALSE(lr->Log);
  EXPECT_TRUE(loaded->ItemAs<TInstallIni>(2)->DontRollback);
  EXPECT_NE(loaded->ItemAs<TInstallEnvVar>(6), nullptr);
  // Saving again must give the identical text, which also covers the properties not checked one by
  // one.
  EXPECT_EQ(loaded->SaveToString(TInstallActions::kRootName), xml);
}

TEST_F(ActionsXml, UnknownElementsAreNotRead) {
  auto loaded = TInstallActions::Create();
  loaded->LoadFromString("<installactions><font filename=\"x\"/><folder folder=\"C:\\A\"/></installactions>",
                         TInstallActions::kRootName);
  // The unknown font element takes up no place in the list, so the folder after it is item 0.
  ASSERT_EQ(loaded->Count(), 1);
  EXPECT_EQ(loaded->ItemAs<TInstallFolder>(0)->Folder, "C:\\A");
}

// Each file is recorded before its new content is put in place, as the record of a.txt has to
// capture the old text while it is still there. There was no b.txt before, so undoing its record
// means deleting it.
TEST_F(ActionsXml, ALoadedListRollsBackLikeTheRecordedOne) {
  sys.AddFile("C:\\Program Files\\App\\a.txt", "old");
  actions->ForceFolders("C:\\Program Files\\App\\Sub", true, "Core");
  actions->AddFileAction("C:\\Program Files\\App\\a.txt", {}, "Core", true);
  sys.AddFile("C:\\Program Files\\App\\a.txt", "new");
  actions->AddFileAction("C:\\Program Files\\App\\Sub\\b.txt", {}, "Core", true);
  sys.AddFile("C:\\Program Files\\App\\Sub\\b.txt", "new");

  auto resumed = TInstallActions::Create();
  resumed->LoadFromString(actions->SaveToString(TInstallActions::kRootName), TInstallActions::kRootName);
  resumed->Attach(db.get(), &sys, &log);
  resumed->Rollback();
  EXPECT_EQ(sys.Content("C:\\Program Files\\App\\a.txt"), "old");
  // Sub was recorded before the file inside it, so the file has to be undone first for the folder
  // to be empty and removable.
  EXPECT_FALSE(sys.FolderExists("C:\\Program Files\\App\\Sub"));
}

}  // namespace
}  // namespace ky::test
