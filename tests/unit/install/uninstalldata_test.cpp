// The uninstall data built from install logs: owners, record kinds and removal orders, the
// "NoFeatures" case, environment records, the counts and the XML form.
#include <gtest/gtest.h>
#include <set>
#include <functional>

#include "install/install_fixture.h"
#include "install/uninstall_log.h"
#include "install/uninstallpass.h"
#include "install/uninstallsystem.h"
#include "install/uninstalldata.h"
#include "model/feature_classes.h"
#include "model/item_classes.h"
#include "model/model_fixture.h"

namespace ky::test {
namespace {

constexpr const char* kLog = "C:\\App\\install.log";

class UninstallData : public ModelFixture {
protected:
  // These are the components the project knows. Gone and Stranger, which turn up in logs below,
  // are not among them.
  UninstallData() {
    for (const char* id : {"Core", "Docs", "Common", "Extra"}) db->Components->AddNew<TkyComponent>()->SetID(id);
  }
  // Adds the feature at the top level unless a list is given. The components are attached to the
  // feature alone; the database's own list is filled by the constructor.
  TkyFeature* Feature(const std::string& id, std::vector<std::string> components, TkyFeatures* list = nullptr) {
    TkyFeature* f = (list ? list : db->Features.get())->AddNew<TkyFeature>();
    f->ID = id;
    for (const auto& c : components) f->Components->AddNew<TkyComponent>()->SetID(c);
    return f;
  }
  // "Class:order:text" of each record of the feature's component.
  std::vector<std::string> Records(const std::string& feature, const std::string& component) {
    // A missing feature or component comes back as a marker text instead of ending the test, so
    // the comparison prints what was missing. A record of a class not handled below would show its
    // order with no text after it.
    std::vector<std::string> out;
    TUninstallFeature* f = data->Features->Find(feature);
    if (!f) return {"<no feature>"};
    TUninstallComponent* c = f->Components->Find(component);
    if (!c) return {"<no component>"};
    for (int i = 0; i < c->Count(); ++i) {
      TUninstallAction* a = c->Item(i);
      std::string text;
      if (auto* r = dynamic_cast<TUninstallFile*>(a)) text = "file " + r->FileName;
      else if (auto* r = dynamic_cast<TUninstallReg*>(a)) text = "reg " + r->Key + "|" + r->Param;
      else if (auto* r = dynamic_cast<TUninstallIni*>(a)) text = "ini " + r->IniFile + "|" + r->Section + "|" + r->Param + "=" + r->OldValue;
      else if (auto* r = dynamic_cast<TUninstallShortcut*>(a)) text = "link " + r->LinkFile;
      else if (auto* r = dynamic_cast<TUninstallFolder*>(a)) text = "dir " + r->Folder;
      else if (auto* r = dynamic_cast<TUninstallRegKey*>(a)) text = "key " + r->Key;
      else if (auto* r = dynamic_cast<TUninstallServer*>(a)) text = "server " + r->FileName;
      else if (auto* r = dynamic_cast<TUninstallFont*>(a)) text = "font " + r->FontName + "|" + r->FileName;
      else if (auto* r = dynamic_cast<TUninstallRunApp*>(a)) text = "run " + r->Section + "|" + r->FileName;
      EXPECT_EQ(a->CmpID, component);
      out.push_back(std::to_string(a->RemoveOrder) + " " + text);
    }
    return out;
  }

  MapLog log;
  std::unique_ptr<TUninstallData> data = TUninstallData::Create();
};

TEST_F(UninstallData, EveryRecordKindGetsItsClassFieldsAndRemovalOrder) {
  Feature("Main", {"Core"});
  log.Add("Strings", {{"AppID", "Demo"}});
  // b.exe is given first and also comes out first: the keys are sorted, then taken from the end.
  // Without the sorting, a.dll would come out first.
  log.Add("Core.CopyFiles", {{"C:\\App\\b.exe", ""}, {"C:\\App\\a.dll", ""}});
  // The value name is the quoted part, so a backslash in it does not end the key: the second entry
  // gives the key HKLM\Software\Demo\Sub and the name it\s.
  log.Add("Core.AddReg", {{"HKLM\\Software\\Demo\\'Path'", ""}, {"HKLM\\Software\\Demo\\Sub\\'it\\s'", ""}});
  log.Add("Core.AddIni", {{"'C:\\App\\app.ini','Main','Key'", ""}});
  log.Add("Core.Shortcuts", {{"C:\\Menu\\Demo.lnk", ""}});
  log.Add("Core.CreateDirs", {{"C:\\App", ""}, {"C:\\App\\Bin", ""}});
  log.Add("Core.CreateKeys", {{"HKLM\\Software\\Demo", ""}, {"HKLM\\Software\\Demo\\Sub", ""}});
  log.Add("Core.RegServers", {{"C:\\App\\a.dll", ""}, {"C:\\App\\z.ocx", ""}});
  log.Add("Core.RegFonts", {{"Demo Sans", "C:\\Fonts\\demo.ttf"}});
  // a.dll is in CopyFiles as well and gets a single record, from there. shared.dll is in this
  // section alone, so it gets its file record here.
  log.Add("Core.SharedFiles", {{"C:\\App\\a.dll", ""}, {"C:\\Common\\shared.dll", ""}});
  log.Add("Core.PreRunApp", {{"'stop.exe','','',0,'Stopping',1,1", ""}});
  log.Add("Core.RunApp", {{"'b.exe','','',1,'',1,0", ""}, {"'a.exe','','',1,'',0,0", ""}});
  log.Add("Core.SharedAssemblies", {{"Demo.Assembly", ""}});
  log.Add("InstalledFeature", {{"Main", ""}});
  log.iniEntries["C:\\App\\app.ini|Main|Key"] = "now";

  // Worked orders: servers count from 4600 by their place in the sorted section, so a.dll has 4600
  // and z.ocx 4601. Keys start at 3000 plus the records already made, seven here, so Sub gets 3007
  // and its parent 3008. Folders do the same from 6000 with nine records, so Bin gets 6009 and App
  // 6010. A child thus has a lower order than the key or folder that holds it.
  ASSERT_TRUE(BuildUninstallData(*data, db.get(), log, kLog));

  ASSERT_EQ(data->Features->Count(), 1);
  // Sections from the last to the first, keys from the last to the first (sorted); the
  // component size counts the records already there.
  EXPECT_EQ(Records("Main", "Core"), (std::vector<std::string>{
      "60001 run RunApp|'b.exe','','',1,'',1,0",
      "60000 run RunApp|'a.exe','','',1,'',0,0",
      "10 run PreRunApp|'stop.exe','','',0,'Stopping',1,1",
      "5000 file C:\\Common\\shared.dll",
      "4500 font Demo Sans|C:\\Fonts\\demo.ttf",
      "4601 server C:\\App\\z.ocx",
      "4600 server C:\\App\\a.dll",
      "3007 key HKLM\\Software\\Demo\\Sub",
      "3008 key HKLM\\Software\\Demo",
      "6009 dir C:\\App\\Bin",
      "6010 dir C:\\App",
      "1000 link C:\\Menu\\Demo.lnk",
      "1500 ini C:\\App\\app.ini|Main|Key=now",
      "2000 reg HKLM\\Software\\Demo\\Sub|it\\s",
      "2000 reg HKLM\\Software\\Demo|Path",
      "5000 file C:\\App\\b.exe",
      "5000 file C:\\App\\a.dll",
  }));
  // One for each line above. The entries of Strings and SharedAssemblies and the second mention of
  // a.dll add none.
  EXPECT_EQ(CountRecords(*data), 17);
}

TEST_F(UninstallData, OwnersAreTheInstalledFeaturesThatHoldTheComponent) {
  TkyFeature* a = Feature("A", {"Core", "Common"});
  // A1 sits below A in the model but becomes a feature of its own in the result, so its record is
  // not among the two counted for A.
  Feature("A1", {"Extra"}, a->Features.get());
  Feature("B", {"Docs", "Common"});
  Feature("C", {"Common"});
  Feature("Hidden", {"Docs"})->Condition = "1 = 0";
  log.Add("Core.CopyFiles", {{"C:\\App\\core.dll", ""}});
  log.Add("Common.CopyFiles", {{"C:\\App\\common.dll", ""}});
  log.Add("Docs.CopyFiles", {{"C:\\App\\doc.txt", ""}});
  log.Add("Extra.CopyFiles", {{"C:\\App\\extra.dat", ""}});
  log.Add("Gone.CopyFiles", {{"C:\\App\\gone.dat", ""}});
  // The kind after the dot is not a known one, so no record comes of it and Docs keeps its single
  // file.
  log.Add("Docs.Unknown", {{"x", ""}});
  log.Add("EnvVars", {{"PATH", "1,C:\\App\\bin"}});
  log.Add("InstalledFeature", {{"B", ""}, {"A1", ""}, {"A", ""}});

  ASSERT_TRUE(BuildUninstallData(*data, db.get(), log, kLog));

  // In the order of "InstalledFeature"; C is not installed and owns nothing. The component no
  // feature holds comes last, under "NoFeatures".
  ASSERT_EQ(data->Features->Count(), 4);
  EXPECT_EQ(data->Features->Item(0)->ID, "B");
  EXPECT_EQ(data->Features->Item(1)->ID, "A1");
  EXPECT_EQ(data->Features->Item(2)->ID, "A");
  EXPECT_EQ(data->Features->Item(3)->ID, "NoFeatures");
  EXPECT_EQ(Records("NoFeatures", "Gone"), (std::vector<std::string>{"5000 file C:\\App\\gone.dat"}));
  EXPECT_EQ(Records("A", "Core"), (std::vector<std::string>{"5000 file C:\\App\\core.dll"}));
  EXPECT_EQ(Records("A1", "Extra"), (std::vector<std::string>{"5000 file C:\\App\\extra.dat"}));
  EXPECT_EQ(Records("B", "Docs"), (std::vector<std::string>{"5000 file C:\\App\\doc.txt"}));
  // A component two installed features share belongs to both, so it outlives the first.
  EXPECT_EQ(Records("A", "Common"), (std::vector<std::string>{"5000 file C:\\App\\common.dll"}));
  EXPECT_EQ(Records("B", "Common"), (std::vector<std::string>{"5000 file C:\\App\\common.dll"}));
  EXPECT_EQ(data->Features->Find("A")->Components->Find("Gone"), nullptr);
  ASSERT_EQ(data->EnvVars->Count(), 1);
  EXPECT_EQ(CountFeatureRecords(data->Features->Find("A")), 2);
  EXPECT_EQ(CountFeatureRecords(nullptr), 0);
  // B has two records, A1 one, A two and NoFeatures one, which makes six; the environment variable
  // is the seventh. common.dll counts twice, once for each of its owners.
  EXPECT_EQ(CountRecords(*data), 7);
}

TEST_F(UninstallData, WithoutInstalledFeaturesEveryKnownComponentIsUnderNoFeatures) {
  // A is in the project and holds Core, but with no InstalledFeature section it owns nothing, and
  // Core goes to NoFeatures as well.
  Feature("A", {"Core"});
  log.Add("Strings", {{"AppID", "Demo"}});
  log.Add("Core.CopyFiles", {{"C:\\App\\core.dll", ""}});
  log.Add("Docs.Shortcuts", {{"C:\\Menu\\Docs.lnk", ""}});
  log.Add("Stranger.CopyFiles", {{"C:\\App\\x", ""}});
  // A section without a component in front adds neither a component nor a record here, so the
  // count of components below stays at three.
  log.Add("CopyFiles", {{"C:\\App\\install.sss", ""}});

  ASSERT_TRUE(BuildUninstallData(*data, db.get(), log, kLog));

  ASSERT_EQ(data->Features->Count(), 1);
  EXPECT_EQ(data->Features->Item(0)->ID, "NoFeatures");
  EXPECT_EQ(data->Features->Item(0)->Components->Count(), 3);
  EXPECT_EQ(Records("NoFeatures", "Core"), (std::vector<std::string>{"5000 file C:\\App\\core.dll"}));
  EXPECT_EQ(Records("NoFeatures", "Docs"), (std::vector<std::string>{"1000 link C:\\Menu\\Docs.lnk"}));
  // A component the project no longer has is removed all the same: nothing installed stays.
  EXPECT_EQ(Records("NoFeatures", "Stranger"), (std::vector<std::string>{"5000 file C:\\App\\x"}));
}

TEST_F(UninstallData, AComponentNoFeatureHoldsAnyMoreGoesWithNoFeatures) {
  // The installed product had Core and Gone in A; the project now lists only Core.
  Feature("A", {"Core"});
  log.Add("Strings", {{"AppID", "Demo"}});
  log.Add("Core.CopyFiles", {{"C:\\App\\core.dll", ""}});
  log.Add("Gone.CopyFiles", {{"C:\\App\\gone.dll", ""}});
  log.Add("Gone.CreateDirs", {{"C:\\App\\Gone", ""}});
  // A section named like the component, with no kind and no entries, must not add a second Gone or
  // a record.
  log.Add("Gone", {});
  log.Add("CopyFiles", {{"C:\\App\\install.sss", ""}});
  log.Add("InstalledFeature", {{"A", ""}});

  ASSERT_TRUE(BuildUninstallData(*data, db.get(), log, kLog));

  ASSERT_EQ(data->Features->Count(), 2);
  EXPECT_EQ(data->Features->Item(0)->ID, "A");
  EXPECT_EQ(data->Features->Item(1)->ID, "NoFeatures");
  EXPECT_EQ(Records("A", "Core"), (std::vector<std::string>{"5000 file C:\\App\\core.dll"}));
  EXPECT_EQ(data->Features->Item(1)->Components->Count(), 1);
  const std::vector<std::string> gone = Records("NoFeatures", "Gone");
  // Compared as sets, so the order in the list does not matter. The number still does: it is 6000
  // plus zero, so the folder was recorded while the component was empty, before the file.
  EXPECT_EQ(std::set<std::string>(gone.begin(), gone.end()),
            (std::set<std::string>{"5000 file C:\\App\\gone.dll", "6000 dir C:\\App\\Gone"}));
  EXPECT_EQ(CountRecords(*data), 3);
}

TEST_F(UninstallData, EnvironmentRecordsTakeTheirStoreAndCurrentValue) {
  // Three forms of the value: 1 with folders to take out of a system variable, 0 with an empty
  // list for a user variable, and no value at all, which is read as a user variable.
  log.Add("EnvVars", {{"PATH", "1,C:\\App\\bin;C:\\App\\tools"}, {"DEMO_HOME", "0,"}, {"ODD", ""}});
  log.environment["S:PATH"] = "C:\\Windows;C:\\App\\bin;C:\\App\\tools";
  log.environment["U:DEMO_HOME"] = "C:\\App";

  ASSERT_TRUE(BuildUninstallData(*data, db.get(), log, kLog));

  ASSERT_EQ(data->EnvVars->Count(), 3);
  const TUninstallEnvVar* path = data->EnvVars->Item(0);
  EXPECT_EQ(path->Name, "PATH");
  EXPECT_TRUE(path->SysVar);
  EXPECT_EQ(path->AddPath, "C:\\App\\bin;C:\\App\\tools");
  EXPECT_EQ(path->Value, "C:\\Windows;C:\\App\\bin;C:\\App\\tools");
  const TUninstallEnvVar* home = data->EnvVars->Item(1);
  EXPECT_FALSE(home->SysVar);
  EXPECT_EQ(home->AddPath, "");
  EXPECT_EQ(home->Value, "C:\\App");
  EXPECT_FALSE(data->EnvVars->Item(2)->SysVar);
  EXPECT_EQ(CountRecords(*data), 3);
}

TEST_F(UninstallData, AMissingOrEmptyLogGivesNoData) {
  log.exists = false;
  log.Add("Core.CopyFiles", {{"C:\\App\\core.dll", ""}});
  EXPECT_FALSE(BuildUninstallData(*data, db.get(), log, kLog));
  log.exists = true;
  log.sections.clear();
  EXPECT_FALSE(BuildUninstallData(*data, db.get(), log, kLog));
  EXPECT_FALSE(BuildUninstallData(*data, db.get(), log, ""));
  // Checked after all three attempts: a failed build leaves the data without features, even
  // without a NoFeatures entry.
  EXPECT_EQ(data->Features->Count(), 0);
}

TEST_F(UninstallData, XmlFormKeepsTheTreeAndItsProgramsWithoutEnvironment) {
  Feature("Main", {"Core"});
  log.Add("Core.CopyFiles", {{"C:\\App\\a.dll", ""}});
  log.Add("Core.CreateKeys", {{"HKCU\\Software\\Demo", ""}});
  log.Add("Core.RunApp", {{"'a.exe','','',1,'',1,0", ""}});
  log.Add("EnvVars", {{"PATH", "1,C:\\App"}});
  log.Add("InstalledFeature", {{"Main", ""}});
  ASSERT_TRUE(BuildUninstallData(*data, db.get(), log, kLog));
  TUninstallComponent* built = data->Features->Item(0)->Components->Item(0);
  ASSERT_EQ(built->Count(), 3);
  // Marks the middle record, the registry key, as done. With one flag set and two clear, the loop
  // below notices a flag that is lost or moved to another record.
  built->Item(1)->Uninstalled = true;

  const std::string xml = data->SaveToString(TUninstallData::kRootName);
  auto back = TUninstallData::Create();
  back->LoadFromString(xml, TUninstallData::kRootName);

  EXPECT_EQ(back->EnvVars->Count(), 0);
  ASSERT_EQ(back->Features->Count(), 1);
  TUninstallComponent* c = back->Features->Item(0)->Components->Find("Core");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    // The class has to come back too, since each one carries its own fields; a list of the right
    // length and orders would not prove that.
    EXPECT_EQ(c->Item(i)->ClassName(), built->Item(i)->ClassName()) << i;
    EXPECT_EQ(c->Item(i)->RemoveOrder, built->Item(i)->RemoveOrder) << i;
    EXPECT_EQ(c->Item(i)->Uninstalled, built->Item(i)->Uninstalled) << i;
  }
  // the program recorded for after the removal survives a restart
  auto* run = dynamic_cast<TUninstallRunApp*>(c->Item(0));
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->FileName, "'a.exe','','',1,'',1,0");
  EXPECT_EQ(run->Section, "RunApp");
  EXPECT_EQ(run->RemoveOrder, 60000);
  EXPECT_EQ(xml.find("PATH"), std::string::npos);
}

TEST(UninstallFields, RunAppKeysSplitAtCommasOutsideQuotes) {
  // A comma inside single quotes does not split, so "/q, /s" and "Bye, now" stay whole and seven
  // fields come out. The single quotes are dropped; double quotes are kept as part of the text.
  EXPECT_EQ(SplitQuotedFields("'\"C:\\a b\\x.exe\"','/q, /s','C:\\a',0,'Bye, now',1,0"),
            (StringList{"\"C:\\a b\\x.exe\"", "/q, /s", "C:\\a", "0", "Bye, now", "1", "0"}));
  EXPECT_EQ(SplitQuotedFields("'f.ini','S','K'"), (StringList{"f.ini", "S", "K"}));
  // An empty text is one empty field, not an empty list.
  EXPECT_EQ(SplitQuotedFields(""), (StringList{""}));
}

}  // namespace
}  // namespace ky::test

namespace ky::test {
namespace {

// The programs of an uninstallation against a system whose programs report the saved state
// they see while they run (a restart asked for during the program saves it then).
class ProgramSystem : public MapLog, public TUninstallSystem {
public:
  // Plays the program and returns its exit code. It must be set before anything is run, because
  // calling an empty std::function throws.
  std::function<std::int32_t()> onRun;
  // The class name in front of the call matters: without it the call would come back to this same
  // method and never end. The reads are answered by MapLog, although the pass asks through
  // TUninstallSystem.
  bool Exists(const std::string& f) override { return MapLog::Exists(f); }
  StringList Sections(const std::string& f) override { return MapLog::Sections(f); }
  StringList Keys(const std::string& f, const std::string& s) override { return MapLog::Keys(f, s); }
  std::string Read(const std::string& f, const std::string& s, const std::string& k) override {
    return MapLog::Read(f, s, k);
  }
  std::string EnvVar(const std::string& n, bool s) override { return MapLog::EnvVar(n, s); }
  std::vector<std::string> MatchingFiles(const std::string&) override { return {}; }
  bool FileFactsOf(const std::string&, TFileFacts&) override { return false; }
  bool DeleteFile(const std::string&, const TFileFacts&) override { return false; }
  void DeleteAtRestart(const std::string&) override {}
  std::vector<std::string> FolderTree(const std::string&) override { return {}; }
  bool KeyHasValues(const std::string&) override { return false; }
  void BroadcastEnvironmentChange() override {}
  std::int32_t RunAndWait(const std::string&, const std::string&, const std::string&, std::int32_t) override {
    return onRun();
  }
  std::int32_t ShellOpen(const std::string&, const std::string&, const std::string&, std::int32_t) override {
    // ShellExecute reports success with a value above 32, so 33 means started and 2 an error; the
    // exit code from onRun is turned into that form.
    return onRun() == 0 ? 33 : 2;
  }
  void SelfDeleteAfterEnd(const std::vector<std::string>&) override {}
  std::string CurrentFolder() override { return "C:\\"; }
  void SetCurrentFolder(const std::string&) override {}
};

class UninstallPrograms : public InstallFixture {};

TEST_F(UninstallPrograms, AProgramCountsAsDoneWhileItRunsAndAgainAfterAFailure) {
  struct Case {
    const char* what;
    const char* key;  // wait 1, check 1
    std::int32_t exit;
    bool done;
  };
  // The third case comes through ShellOpen, as it is not waited for: exit 1 turns into 2, a failed
  // start. Its check field is 0, so an exit code alone would not have failed it.
  const Case cases[] = {
      {"waited for, ends well", "'a.exe','','',1,'',1,1", 0, true},
      {"checked, fails", "'a.exe','','',1,'',1,1", 3, false},
      {"not waited for, cannot start", "'a.exe','','',1,'',0,0", 1, false},
  };
  for (const Case& c : cases) {
    auto data = TUninstallData::Create();
    TUninstallComponent* component = data->Features->FindOrAdd("Main")->Components->FindOrAdd("Core");
    auto* run = component->AddNew<TUninstallRunApp>();
    run->CmpID = "Core";
    run->Section = "PreRunApp";
    run->FileName = c.key;
    ProgramSystem usys;
    std::string savedWhileRunning;
    // The state is saved from inside the running program, the one moment at which it shows whether
    // the record is marked before the program ends.
    usys.onRun = [&] {
      savedWhileRunning = data->SaveToString(TUninstallData::kRootName);
      return c.exit;
    };
    TUninstallPass pass(db.get(), *data, sys, usys, log);
    // RemoveItem marks the record before it starts the program and takes the mark back if that
    // fails. Marking it afterwards would let a restart during the program save it as still to be
    // run.
    const bool ok = run->RemoveItem(pass);
    EXPECT_EQ(ok, c.done) << c.what;
    EXPECT_EQ(run->Uninstalled, c.done) << c.what;
    EXPECT_EQ(db->InstallState, isRunAppBeforeUninstall) << c.what;
    auto back = TUninstallData::Create();
    back->LoadFromString(savedWhileRunning, TUninstallData::kRootName);
    TUninstallComponent* saved = back->Features->Item(0)->Components->Find("Core");
    ASSERT_NE(saved, nullptr) << c.what;
    ASSERT_EQ(saved->Count(), 1) << c.what;
    EXPECT_TRUE(saved->Item(0)->Uninstalled) << c.what;  // a resumed run does not start it again
  }
}

}  // namespace
}  // namespace ky::test
