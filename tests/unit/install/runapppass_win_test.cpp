// The run-app pass with the test program kyrunapp.exe (built beside this test), which records
// its folder and command line and exits with the code it is given.
#include "install/runapppass.h"

#include <chrono>
#include <thread>

#include "install/pass_fixture_win.h"

namespace ky::test {
namespace {

// These tests let the run-app pass start a real helper program and compare what it recorded with
// what the pass reported. Add puts a program into a component for a given moment, and Rec supplies
// the arguments that make the helper write its folder and command line to rec.txt. Records reads
// that file back, while the host of the base fixture collects events, progress and units. A test
// can thus tell a program that really ran from one that was only logged or skipped.
class RunAppPass : public PassFixture {
protected:
  RunAppPass() {
    exe = ExtractFilePath(ProgramPath()) + "kyrunapp.exe";
    SetVariable(db.get(), "App", exe);
    CreateFolder(scratch / "work");
  }
  // The command and the folder hold unexpanded variables, so the pass has to expand them. Msg uses
  // the first word of the arguments, which is why programs added with Rec() show "Running
  // --record".
  TkyRunApp* Add(TkyComponent* c, TkyWhenStart when, const std::string& args, TkyFlags flags = {},
                 const std::string& workDir = "%Scratch%\\work") {
    auto* r = c->RunApps->AddNew<TkyRunApp>();
    r->CmdLine = "%App%";
    r->Arg = args;
    r->WorkDir = workDir;
    r->WhenStart = when;
    r->Flags = flags;
    r->Msg = "Running " + args.substr(0, args.find(' '));
    return r;
  }
  // The lines the program recorded: "folder|command line".
  std::vector<std::string> Records() {
    std::string text = scratch.Read("rec.txt");
    std::vector<std::string> lines;
    // Only text ended by a line break counts as a record, so a line still being written is not
    // returned. An empty file gives an empty list.
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
  // The / binds tighter than the +, so the path is built first and then appended to the option.
  std::string Rec() { return "--record " + scratch / "rec.txt"; }
  std::string exe;
};

TEST_F(RunAppPass, ProgramsRunInOrderWithTheirArgumentsAndFolderUntilACheckedOneFails) {
  Add(core, TkyWhenStart::before_install, Rec() + " one \"two words\"");
  // This one sits between the others but belongs to another moment, so the pass must step over it.
  Add(core, TkyWhenStart::after_install, Rec() + " other-moment");
  // Exit code 3 has no effect here because check_exitcode is not set. The working folder is given
  // in quotes, which the pass has to remove.
  Add(core, TkyWhenStart::before_install, Rec() + " unchecked --exit 3", {}, "\"%Scratch%\"");
  // The same exit code with check_exitcode ends the pass, so the program after it does not run.
  Add(core, TkyWhenStart::before_install, Rec() + " checked --exit 3", TkyFlags{TkyFlag::check_exitcode});
  Add(core, TkyWhenStart::before_install, Rec() + " never");

  EXPECT_FALSE(RunAppsPass(ctx, *core, TkyWhenStart::before_install));

  const std::string work = RemoveBackslash(scratch / "work");
  EXPECT_EQ(Records(), (std::vector<std::string>{
                           work + "|\"" + exe + "\" " + Rec() + " one \"two words\"",
                           RemoveBackslash(scratch.path()) + "|\"" + exe + "\" " + Rec() + " unchecked --exit 3",
                           work + "|\"" + exe + "\" " + Rec() + " checked --exit 3"}));
  EXPECT_EQ(db->InstallState, isUnknown);
  EXPECT_EQ(db->InstallStateData, "");
  // The first two programs give two events each and the failed one gives only its start: 2 + 2 + 1
  // = 5.
  ASSERT_EQ(host.events.size(), 5u);  // the failed program gets no after event
  EXPECT_EQ(host.events[0], "item+ 6|" + exe + "|" + Rec() + " one \"two words\"|" + work + "|0|Running --record|0");
  EXPECT_EQ(host.events[4], "item+ 6|" + exe + "|" + Rec() + " checked --exit 3|" + work + "|0|Running --record|0");
  // The failed program is counted as a unit as well.
  EXPECT_EQ(host.units, 3);
  EXPECT_EQ(host.progress.front(), "|Running --record");
}

TEST_F(RunAppPass, TheUninstallMomentsAreOnlyRecorded) {
  StartLog(scratch / "install.log");
  TkyRunApp* hidden = Add(core, TkyWhenStart::before_uninstall, Rec() + " pre", TkyFlags{TkyFlag::check_exitcode});
  hidden->ShowCmd = scHide;
  TkyRunApp* min = Add(core, TkyWhenStart::after_uninstall, Rec() + " post", TkyFlags{TkyFlag::dont_wait});
  min->ShowCmd = scMin;
  ASSERT_TRUE(RunAppsPass(ctx, *core, TkyWhenStart::before_uninstall));
  ASSERT_TRUE(RunAppsPass(ctx, *core, TkyWhenStart::after_uninstall));
  EXPECT_TRUE(Records().empty());
  const std::string work = RemoveBackslash(scratch / "work");
  // The programs go to separate sections by moment. Hidden is written as 0 and minimised as 3,
  // while the events below use 3 and 1. The last two fields are 1,1 for the checked program that
  // is waited for and 0,0 for the unchecked one that is not.
  EXPECT_EQ(LogText(), "[Core.PreRunApp]\r\n'" + exe + "','" + Rec() + " pre','" + work + "',0,'Running --record',1,1=\r\n\r\n"
                       "[Core.RunApp]\r\n'" + exe + "','" + Rec() + " post','" + work + "',3,'Running --record',0,0=\r\n\r\n");
  EXPECT_EQ(host.events[0], "item+ 6|" + exe + "|" + Rec() + " pre|" + work + "|3|Running --record|2");
  EXPECT_EQ(host.events[2], "item+ 6|" + exe + "|" + Rec() + " post|" + work + "|1|Running --record|3");
  EXPECT_EQ(host.units, 0);
}

TEST_F(RunAppPass, AResumedRunContinuesAfterTheProgramThatRanBeforeTheRestart) {
  auto made = TkyComponent::Create(db->Components.get());
  // The plain pointer is taken before Insert receives ownership, because made is empty afterwards.
  // Inserting at 0 puts this component ahead of Core.
  TkyComponent* before = static_cast<TkyComponent*>(made.get());
  db->Components->Insert(0, std::move(made));
  before->SetID("Before");
  Add(before, TkyWhenStart::after_install, Rec() + " before");
  Add(core, TkyWhenStart::after_install, Rec() + " zero");
  Add(core, TkyWhenStart::after_install, Rec() + " one");
  Add(core, TkyWhenStart::after_install, Rec() + " two");
  TkyComponent* after = db->Components->AddNew<TkyComponent>();
  after->SetID("After");
  Add(after, TkyWhenStart::after_install, Rec() + " after");
  db->InstallState = isRunAppAfterInstall;
  // The position names the component and the zero-based index of the program that ran last. With
  // "Core,1" the component Before and the programs zero and one are done, so the run goes on with
  // two and then After.
  db->InstallStateData = "Core,1";

  ASSERT_TRUE(RunAppsPassAll(ctx, TkyWhenStart::after_install));

  const std::vector<std::string> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].find(" two"), std::string::npos);
  EXPECT_NE(records[1].find(" after"), std::string::npos);
  // The position is cleared once used, so it cannot make a later pass skip programs.
  EXPECT_EQ(db->InstallStateData, "");
}

TEST_F(RunAppPass, AProgramThatCannotStartFailsOnlyWhenChecked) {
  TkyRunApp* missing = Add(core, TkyWhenStart::after_install, "x");
  missing->CmdLine = "%Scratch%\\missing.exe";
  ASSERT_TRUE(RunAppsPass(ctx, *core, TkyWhenStart::after_install));
  // The same entry is run again with only the flag changed, so the flag alone decides the result.
  missing->Flags = TkyFlags{TkyFlag::check_exitcode};
  EXPECT_FALSE(RunAppsPass(ctx, *core, TkyWhenStart::after_install));
}

TEST_F(RunAppPass, AProgramNotWaitedForIsStarted) {
  Add(core, TkyWhenStart::before_dialogs, Rec() + " nowait", TkyFlags{TkyFlag::dont_wait});
  ASSERT_TRUE(RunAppsPass(ctx, *core, TkyWhenStart::before_dialogs));
  // The pass returns without waiting, so the record may appear later. The loop polls for up to 200
  // × 50 ms, about 10 seconds, and stops at the first complete line.
  for (int i = 0; i < 200 && Records().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_NE(Records()[0].find(" nowait"), std::string::npos);
  EXPECT_EQ(host.units, 0);  // before the dialogs there is no progress
}

}  // namespace
}  // namespace ky::test
