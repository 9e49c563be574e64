// The XML form of the project model: a main database that uses every element and attribute
// loads and saves back identically; what is left out when saving; script element names.
#include <gtest/gtest.h>

#include <string>

#include "model/access.h"
#include "model/database.h"

namespace ky {
namespace {

// Written as the writer writes it (tabs, CR LF added below), so a load and a save must give
// it back byte for byte.
constexpr char kMainDatabase[] = R"(<kyproject activeinstalltype="typical" installmode="iminstallmode" installstate="isregservers" installstatedata="step 3" password="secret" rebootonfinish="1" tempbackuppath="C:\Temp\bak" tempfontspath="C:\Temp\fonts" tempgacpath="C:\Temp\gac" version="1.2.3">
<!-- before every element -->
	<components>
		<component condition="%Win64% = 1" dst="%InstallPath%\bin" id="core" keyitemid="f1" name="Core files" package="data1.kyp" size="1024">
			<files>
				<file action="remove" condition="1" dst="%InstallPath%\app.exe" flags="dont_log,no_version,reg_server,reg_font,dont_ask,dont_overwrite,external,shared" id="f1" src="data\app.exe"/>
				<file dst="%InstallPath%\readme.txt" id="f2" src="data\readme.txt"/>
			</files>
			<inifiles>
				<ini action="remove" condition="1" flags="encrypt" id="i1" file="%InstallPath%\app.ini" param="Key" section="Main" value="Val"/>
			</inifiles>
			<registry>
				<reg action="remove" condition="1" flags="dont_wait" id="r1" key="HKLM\SOFTWARE\Vendor" param="Path" type="mstr" value="a"/>
				<reg id="r2" key="HKLM\SOFTWARE\Vendor" param="Count" type="int" value="3"/>
				<reg id="r3" key="HKLM\SOFTWARE\Vendor" param="Name" value="x"/>
			</registry>
			<runapps>
				<runapp action="remove" arg="/q" cmdline="%InstallPath%\setup2.exe" condition="1" flags="dont_wait,check_exitcode" id="ra1" msg="Running" showcmd="hide" whenstart="before_dialogs" workdir="%InstallPath%"/>
			</runapps>
			<shortcuts>
				<shortcut action="remove" arg="-x" cmdline="%InstallPath%\app.exe" condition="1" description="Starts the app" flags="dont_log" hotkey="1234" icon="2" iconfile="%InstallPath%\app.ico" id="s1" name="App" showcmd="max" workdir="%InstallPath%"/>
			</shortcuts>
		</component>
	</components>
	<events>
		<event condition="1" eventid="EV_LOAD" name="On load" whenhandle="before_plugins">
			<action condition="1" expression="X := 1"/>
			<if expression="%X% = 1">
				<else>
					<action expression="Y := 2"/>
				</else>
<!-- after the else branch -->
				<then>
					<return expression="5"/>
				</then>
				<action expression="Z := 3"/>
<!-- after the first body statement -->
			</if>
			<loop expression="%I% = 3" initexpression="I := 0" loopexpression="I := %I% + 1" looptype="postcond">
				<if expression="%I% = 1">
					<then>
						<continue/>
					</then>
				</if>
				<break/>
			</loop>
			<switch expression="%X%">
				<else>
					<action expression="A := 0"/>
				</else>
				<case expression="1">
					<action expression="A := 1"/>
				</case>
				<case condition="0" expression="01"/>
			</switch>
		</event>
		<event eventid="EV_FINISH"/>
	</events>
	<features condition="1">
		<feature condition="1" description="Main program" enabled2="1" id="main" name="Main" required="1">
			<components>
				<component id="core" name="core"/>
			</components>
			<depends>
				<feature id="docs"/>
			</depends>
			<excepts>
				<feature id="lite"/>
			</excepts>
			<features>
				<feature id="sub" name="Sub"/>
			</features>
		</feature>
		<feature id="docs"/>
		<feature id="lite"/>
	</features>
	<installtypes>
		<installtype condition="1" custom="1" default="1" description="Everything" id="typical" name="Typical">
			<features>
				<feature id="main"/>
			</features>
		</installtype>
	</installtypes>
	<languages>
		<language description="English texts" id="l1" installname="My App" lngid="1033" name="English" pluginid="wiz">
			<param name="Title" value="Setup"/>
		</language>
		<language lngid="1033">
			<param name="Strings.1" value="Error"/>
		</language>
	</languages>
	<launchconditions>
		<launchcondition condition="%AdminRights% = 1" msg="You need administrator rights."/>
	</launchconditions>
	<packages>
		<package datasize="123456789012" filename="data1.kyp" flags="3" fullfilename="C:\Setup\data1.kyp" id="p1" main="1" needed="1" prepared="1" presetupsize="4096" temppath="C:\Temp\p1">
			<components>
				<component id="pc" name="pc"/>
			</components>
			<fileinfos>
				<fileinfo assemblydata="asm" fontname="Arial" name="app.exe" size="100" version="1.0.0.0"/>
			</fileinfos>
			<plugins>
				<plugin condition="1" debugdll="C:\dbg\wiz.dll" id="wiz">
					<config>
						<paramgroup name="Page1">
							<param name="Caption" value="Welcome"/>
						</paramgroup>
					</config>
					<customconfig anything="x">
						<free a="1"/>
					</customconfig>
				</plugin>
			</plugins>
			<variables>
				<var name="PkgVar" value="p"/>
			</variables>
		</package>
	</packages>
	<variables>
		<var name="EventParams" value="0"/>
		<var name="EventResult" value="0"/>
		<var action="remove" condition="1" defvalue="d" flags="add_path,sys_envvar,dont_parse,dont_parse_identifiers,calc_expression" id="v1" inifile="%InstallPath%\a.ini" iniparam="K" inisection="S" name="All" regkey="HKCU\Software\X" regparam="P" value="v" type="ini"/>
<!-- after item 2 -->
		<var name="R" type="reg"/>
		<var name="E" type="envvar"/>
		<var name="Plain" value="1"/>
	</variables>
</kyproject>
)";

// Puts a CR before each LF, so "a\nb" becomes "a\r\nb". Pass it text with bare LF only: an
// existing CR LF would come out as CR CR LF and break the comparison.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The text is loaded with bare LF but compared with CR LF, so the reader must accept either line
// end while the writer has just one. The comparison covers the whole string, which makes attribute
// order, omitted defaults and the position of XML comments part of the contract. A new attribute
// in the model needs a place in the text above to be covered.
TEST(ModelPersistence, MainDatabaseLoadsAndSavesBackIdentically) {
  auto db = TkyMainDatabase::Create();
  db->LoadFromString(kMainDatabase, "kyproject");

  // A few values reached through the classes, so the text is really read into them.
  EXPECT_EQ(db->InstallMode, imInstallMode);
  EXPECT_EQ(db->InstallState, isRegServers);
  EXPECT_TRUE(db->RebootOnFinish);
  // A fresh database already holds EventParams and EventResult, and the text lists both again. Six
  // instead of eight shows that loading does not keep two copies. The assertion also guards the
  // Item(2) accesses that follow.
  ASSERT_EQ(db->Variables->Count(), 6);
  EXPECT_EQ(db->Variables->Item(2)->VarType, vtIni);
  EXPECT_TRUE(db->Variables->Item(2)->Flags.Has(TkyFlag::calc_expression));
  EXPECT_EQ(db->Variables->Item(2)->Action, TkyInstallAction::remove);
  TkyComponent* core = db->Components->Item(0);
  EXPECT_EQ(core->ID(), "core");
  EXPECT_EQ(core->Registry->ItemAs<TkyReg>(0)->ParamType, TkyRegType::mstr);
  // The enumerator has an underscore because "int" is a C++ keyword; the attribute text is plain
  // "int".
  EXPECT_EQ(core->Registry->ItemAs<TkyReg>(1)->ParamType, TkyRegType::int_);
  EXPECT_EQ(core->IniFiles->ItemAs<TkyIni>(0)->IniFile, "%InstallPath%\\app.ini");
  EXPECT_EQ(core->RunApps->ItemAs<TkyRunApp>(0)->WhenStart, TkyWhenStart::before_dialogs);
  EXPECT_EQ(core->Shortcuts->ItemAs<TkyShortcut>(0)->ShowCmd, scMax);
  EXPECT_EQ(core->Shortcuts->ItemAs<TkyShortcut>(0)->Hotkey, 1234);
  TkyPackage* package = db->Packages->Item(0);
  // The value is above 4294967295, so it survives only in a 64-bit field.
  EXPECT_EQ(package->DataSize, 123456789012);
  // The document says "Page1" and "Caption"; asking in lower case shows that both names are found
  // regardless of case. The "-" would give a miss away.
  EXPECT_EQ(package->Plugins->Item(0)->Config->GetParam("page1", "caption", "-"), "Welcome");
  // The content of customconfig follows no schema of the model. It is kept as it was read, and the
  // final text comparison checks what is inside it.
  ASSERT_NE(package->Plugins->Item(0)->CustomConfig, nullptr);
  TkyEvent* event = db->Events->Item(0);
  EXPECT_EQ(event->WhenHandle, TkyEventWhenHandle::before_plugins);
  // The direct children are an action, an if, a loop and a switch. XML comments do not count as
  // statements, though they are written back.
  ASSERT_EQ(event->Count(), 4);
  auto* ifStatement = event->ItemAs<TkyAction>(1);
  EXPECT_EQ(ifStatement->Kind, akIf);
  // IfThen and IfElse are lists of their own beside the statement's item list, so each branch has
  // indexes starting at 0.
  EXPECT_EQ(ifStatement->IfThen->ItemAs<TkyAction>(0)->Kind, akReturn);
  EXPECT_EQ(ifStatement->IfElse->Count(), 1);
  EXPECT_EQ(ifStatement->Count(), 1);  // the branches are not body statements
  auto* loop = event->ItemAs<TkyAction>(2);
  EXPECT_EQ(loop->Kind, akLoop);
  EXPECT_EQ(loop->LoopType, ltPostCond);
  // Index 0 of the loop body is the if holding the continue, which leaves the break at index 1.
  EXPECT_EQ(loop->ItemAs<TkyAction>(1)->Kind, akBreak);
  auto* switchStatement = event->ItemAs<TkyAction>(3);
  EXPECT_EQ(switchStatement->Kind, akSwitch);
  // The two cases count and the else branch does not. The case with condition="0" is loaded like
  // the other one: a condition has no influence on loading.
  EXPECT_EQ(switchStatement->Count(), 2);
  EXPECT_EQ(switchStatement->ItemAs<TkyAction>(1)->Kind, akCase);
  TkyFeature* main = db->Features->Item(0);
  EXPECT_TRUE(main->Required);
  // A dependency is held as a reference by ID; "docs" itself is defined further down in the
  // document, so a reference may come before the feature it names.
  EXPECT_EQ(main->Depends->Item(0)->ID, "docs");
  EXPECT_TRUE(db->InstallTypes->Item(0)->Default);
  // Two languages have lngid 1033, and the plug-in ID decides between them. "WIZ" finds the entry
  // written as "wiz", so that part ignores case.
  EXPECT_EQ(db->Languages->FindLanguage("1033", "WIZ")->ID, "l1");

  const std::string saved = db->SaveToString("kyproject");
  // Catches a value that was read but not written, or written in another place or spelling, even
  // where no expectation above looks at it.
  EXPECT_EQ(saved, Crlf(kMainDatabase));

  // Loading the saved text again does not grow it (EventParams and EventResult stay single).
  auto again = TkyMainDatabase::Create();
  // This time the input has CR LF line ends, and the result must again be the same text. Otherwise
  // a project would change a little with each load and save.
  again->LoadFromString(saved, "kyproject");
  EXPECT_EQ(again->Variables->Count(), 6);
  EXPECT_EQ(again->SaveToString("kyproject"), saved);
}

// The two event variables exist from creation and are written even when nobody has set them, while
// lists without items leave no element behind.
TEST(ModelPersistence, FreshDatabaseHoldsTheEventVariablesAndWritesNoEmptyLists) {
  auto db = TkyMainDatabase::Create();
  ASSERT_EQ(db->Variables->Count(), 2);
  EXPECT_EQ(db->Variables->Item(0)->Name, "EventParams");
  EXPECT_EQ(db->Variables->Item(1)->Name, "EventResult");
  // The fallback "x" differs from the stored "0", so a missing variable cannot pass for one with
  // the expected value.
  EXPECT_EQ(GetVariable(db.get(), "EventParams", "x"), "0");
  EXPECT_EQ(GetVariable(db.get(), "EventResult", "x"), "0");
  EXPECT_EQ(db->InstallMode, imUnknown);

  // One variable of each sort is set: the transient one must be absent from the saved text and the
  // ordinary one present. A folder path belongs to the machine the installer runs on, not to the
  // project.
  SetTransientVariable(db.get(), "ProgramFiles", "C:\\Program Files");
  SetVariable(db.get(), "Kept", "1");
  // The root has no attributes at all: an install mode of imUnknown, for one, is left out instead
  // of being written as a name.
  EXPECT_EQ(db->SaveToString("kyproject"), Crlf(R"(<kyproject>
	<variables>
		<var name="EventParams" value="0"/>
		<var name="EventResult" value="0"/>
		<var name="Kept" value="1"/>
	</variables>
</kyproject>
)"));
}

// The main database alone adds EventParams and EventResult on creation. Both variable lists of a
// package and the list of the silent settings start empty, so code that fills them can count from
// index 0.
TEST(ModelPersistence, EventVariablesOnlyInTheGlobalList) {
  auto db = TkyMainDatabase::Create();
  auto* package = db->Packages->AddNew<TkyPackage>();
  EXPECT_EQ(package->Variables->Count(), 0);
  EXPECT_EQ(package->ExtraVariables->Count(), 0);
  auto settings = TkySilentSettings::Create();
  EXPECT_EQ(settings->Variables->Count(), 0);
}

// Starting with the two event variables, A becomes the third item, and the merge adds B as the
// fourth. Existing items keep their indexes.
TEST(ModelPersistence, MergingAppendsAfterExistingVariables) {
  auto db = TkyMainDatabase::Create();
  SetVariable(db.get(), "A", "1");
  TXMLTag tag;
  // MergeFrom works on a parsed tag, not on text, so the parsing is done here first.
  tag.Parse(R"(<kyproject version="2"><variables><var name="B" value="2"/></variables></kyproject>)");
  db->MergeFrom(tag);
  ASSERT_EQ(db->Variables->Count(), 4);
  EXPECT_EQ(db->Variables->Item(2)->Name, "A");
  EXPECT_EQ(db->Variables->Item(3)->Name, "B");
  // Attributes of the merged root are taken over along with its child elements.
  EXPECT_EQ(db->Version, "2");
}

// The expected text doubles as the input, so it is converted to CR LF once, before loading. It
// contains no event variables, and the round trip must not bring any in.
TEST(ModelPersistence, SilentSettingsRoundTrip) {
  const std::string text = Crlf(R"(<silentsettings activeinstalltype="custom">
	<features>
		<feature id="main"/>
	</features>
	<variables>
		<var name="InstallPath" value="C:\App"/>
	</variables>
</silentsettings>
)");
  auto settings = TkySilentSettings::Create();
  settings->LoadFromString(text, "silentsettings");
  EXPECT_EQ(settings->ActiveInstallType, "custom");
  EXPECT_EQ(settings->SaveToString("silentsettings"), text);
}

// Loading is tolerant and saving is strict: an unknown element becomes a plain action, and an item
// that does not belong below a switch is dropped. Text with such elements therefore does not come
// back as it was.
TEST(ModelPersistence, StatementNames) {
  auto events = TkyEvents::Create();
  events->LoadFromString(R"(<events><event eventid="EV_START">
      <Strange expression="1"/>
      <switch expression="1"><case expression="1"/><action expression="ignored"/><else/></switch>
    </event></events>)",
                         "events");
  TkyEvent* event = events->Item(0);
  ASSERT_EQ(event->Count(), 2);
  EXPECT_EQ(event->ItemAs<TkyAction>(0)->Kind, akAction);  // unknown names are plain statements
  auto* switchStatement = event->ItemAs<TkyAction>(1);
  EXPECT_EQ(switchStatement->Count(), 1);  // only "case" items below a switch
  // Two differences from the input matter here: "Strange" is now "action", and the empty else
  // branch has gone because a branch without statements is not written.
  EXPECT_EQ(events->SaveToString("events"), Crlf(R"(<events>
	<event eventid="EV_START">
		<action expression="1"/>
		<switch expression="1">
			<case expression="1"/>
		</switch>
	</event>
</events>
)"));
}

// SetID also fills Name while that is empty, so a component known just by its ID still has
// something to display. A name given explicitly survives a later change of the ID, as "Core files"
// does here.
TEST(ModelPersistence, ComponentIdNamesAnUnnamedComponent) {
  auto component = TkyComponent::Create();
  component->SetID("core");
  EXPECT_EQ(component->Name, "core");
  component->Name = "Core files";
  component->SetID("core2");
  EXPECT_EQ(component->Name, "Core files");
}

}  // namespace
}  // namespace ky
