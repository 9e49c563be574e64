// Reading and writing variables: expansion and its flags, hidden and environment variables,
// package contexts, registry and INI variables, the numeric and Boolean forms.
#include <gtest/gtest.h>

#include "expr/evaluate.h"
#include "expr/substitute.h"
#include "model_fixture.h"

namespace ky {
namespace {

class VariablesTest : public test::ModelFixture {
protected:
  VariablesTest() {
    TkyVariables& vars = *db->Variables;
    AddVariable(vars, "ProgramFiles", "C:\\Program Files");
    AddVariable(vars, "P", "%ProgramFiles%\\App");
    AddVariable(vars, "PLit", "%ProgramFiles%\\App")->Flags.Include(TkyFlag::dont_parse);
    AddVariable(vars, "X", "%x%");
    AddVariable(vars, "Dup", "hidden", "0");
    AddVariable(vars, "Dup", "visible", "1");
    AddVariable(vars, "Off", "never", "%ProgramFiles% = nothing");
    AddVariable(vars, "PATH", "C:\\bin")->VarType = vtEnvVar;
    AddVariable(vars, "N", "12abc");
    AddVariable(vars, "Num", "42");
    AddVariable(vars, "Zero", "0");
    AddVariable(vars, "Calc", "#1+2# %ProgramFiles%")->Flags.Include(TkyFlag::calc_expression);
    AddVariable(vars, "Ids", "#1+2# %ProgramFiles%")->Flags =
        TkyFlags{TkyFlag::calc_expression, TkyFlag::dont_parse_identifiers};
    AddVariable(vars, "Kept", "#1+2#");
    AddVariable(vars, "Vendor", "Acme");
    AddVariable(vars, "Shadow", "main");
    AddVariable(vars, "MainOnly", "from main");
    TkyVariable* reg = AddVariable(vars, "Reg", "stale");
    reg->VarType = vtReg;
    reg->RegKey = "HKLM\\SOFTWARE\\%Vendor%";
    reg->RegParam = "Path";
    reg->DefValue = "no reg";
    TkyVariable* ini = AddVariable(vars, "Ini", "stale");
    ini->VarType = vtIni;
    ini->IniFile = "%ProgramFiles%\\a.ini";
    ini->IniSection = "Main";
    ini->IniParam = "Key";
    ini->DefValue = "no ini";
    store.registry["HKLM\\SOFTWARE\\Acme|Path"] = "%ProgramFiles%\\Acme";

    package = db->Packages->AddNew<TkyPackage>();
    package->FileName = "data1.kyp";
    AddVariable(*package->Variables, "Shadow", "package");
    AddVariable(*package->Variables, "PkgOnly", "%MainOnly% via package");
    TkyVariable* pkgReg = AddVariable(*package->Variables, "PkgReg", "");
    pkgReg->VarType = vtReg;
    pkgReg->RegKey = "HKLM\\%Shadow%";
    pkgReg->DefValue = "d";
  }

  TkyPackage* package = nullptr;
};

struct ReadCase {
  const char* name;
  bool inPackage;
  const char* defaultValue;
  const char* expected;
};

TEST_F(VariablesTest, Reading) {
  const ReadCase cases[] = {
      {"P", false, "", "C:\\Program Files\\App"},           // references expanded
      {"p", false, "", "C:\\Program Files\\App"},           // names ignore case
      {"PLit", false, "", "%ProgramFiles%\\App"},           // dont_parse: literal
      {"X", false, "", "%x%"},                              // its own reference: kept, not expanded again
      {"Dup", false, "", "visible"},                        // a false condition hides the first one
      {"Off", false, "gone", "gone"},                       // false condition: the default
      {"PATH", false, "dflt", "dflt"},                      // environment instruction: never found
      {"Missing", false, "%ProgramFiles%", "C:\\Program Files"},  // the default is substituted too
      {"Calc", false, "", "3 C:\\Program Files"},           // calc_expression
      {"Ids", false, "", "3 %ProgramFiles%"},               // only #...# with dont_parse_identifiers
      {"Kept", false, "", "#1+2#"},                         // expressions kept without calc_expression
      {"", false, "dflt", ""},                              // empty name
      {"Reg", false, "", "C:\\Program Files\\Acme"},        // live registry value, then substituted
      {"Ini", false, "", "no ini"},                         // missing INI entry: DefValue
      {"MainOnly", true, "", "from main"},                  // package falls back to the main database
      {"Shadow", true, "", "package"},                      // package variables first
      {"Shadow", false, "", "main"},
      {"PkgOnly", true, "", "from main via package"},
      {"PkgOnly", false, "none", "none"},                   // package variables are not global
      {"PkgReg", true, "", "d"},                            // key substituted in the package context
  };
  for (const ReadCase& c : cases) {
    TXMLObject* context = c.inPackage ? static_cast<TXMLObject*>(package) : db.get();
    EXPECT_EQ(GetVariable(context, c.name, c.defaultValue), c.expected) << c.name << (c.inPackage ? " (package)" : "");
  }
  EXPECT_NE(std::find(store.reads.begin(), store.reads.end(), "reg:HKLM\\SOFTWARE\\Acme|Path"), store.reads.end());
  EXPECT_NE(std::find(store.reads.begin(), store.reads.end(), "ini:C:\\Program Files\\a.ini|Main|Key"),
            store.reads.end());
  EXPECT_NE(std::find(store.reads.begin(), store.reads.end(), "reg:HKLM\\package|"), store.reads.end());
  EXPECT_TRUE(reports.empty());
}

TEST_F(VariablesTest, NumbersAndTruthValues) {
  EXPECT_EQ(GetVariableInt(db.get(), "N", 7), 7);  // "12abc" is no integer
  EXPECT_EQ(GetVariableInt(db.get(), "Num", 7), 42);
  EXPECT_EQ(GetVariableInt(db.get(), "Missing", -3), -3);
  EXPECT_TRUE(GetVariableBool(db.get(), "Num", false));
  EXPECT_FALSE(GetVariableBool(db.get(), "Zero", true));
  EXPECT_TRUE(GetVariableBool(db.get(), "Missing", true));
  EXPECT_FALSE(GetVariableBool(db.get(), "N", false));
  EXPECT_TRUE(GetVariableBool(db.get(), "N", true));

  SetVariableInt(db.get(), "Count", -12);
  SetVariableBool(db.get(), "Flag", true);
  SetVariableBool(db.get(), "NoFlag", false);
  EXPECT_EQ(GetVariable(db.get(), "Count", ""), "-12");
  EXPECT_EQ(GetVariable(db.get(), "Flag", ""), "1");
  EXPECT_EQ(GetVariable(db.get(), "NoFlag", ""), "0");
}

TEST_F(VariablesTest, Writing) {
  const int globals = db->Variables->Count();
  const int locals = package->Variables->Count();

  SetVariable(package, "Y", "new");  // unknown in a package: created in the main database
  EXPECT_EQ(package->Variables->Count(), locals);
  ASSERT_EQ(db->Variables->Count(), globals + 1);
  EXPECT_EQ(db->Variables->Item(globals)->Name, "Y");
  EXPECT_EQ(db->Variables->Item(globals)->VarType, vtNormal);
  EXPECT_EQ(GetVariable(db.get(), "Y", ""), "new");

  SetVariable(package, "shadow", "changed");  // the package's own variable
  EXPECT_EQ(GetVariable(package, "Shadow", ""), "changed");
  EXPECT_EQ(GetVariable(db.get(), "Shadow", ""), "main");
  SetVariable(package, "MainOnly", "changed");  // found in the main database through the package
  EXPECT_EQ(GetVariable(db.get(), "MainOnly", ""), "changed");

  SetVariable(db.get(), "Off", "visible now");  // a hidden variable is not written: a new one is
  EXPECT_EQ(db->Variables->Last()->GetPropAsString("Name"), "Off");
  EXPECT_EQ(GetVariable(db.get(), "Off", ""), "visible now");
  EXPECT_EQ(db->Variables->Count(), globals + 2);

  SetVariable(db.get(), "Reg", "ignored on read");  // a registry variable keeps reading its store
  EXPECT_EQ(GetVariable(db.get(), "Reg", ""), "C:\\Program Files\\Acme");

  SetVariable(db.get(), "PATH", "C:\\new");  // not found by name: a plain variable is added
  EXPECT_EQ(GetVariable(db.get(), "PATH", ""), "C:\\new");

  SetPathVariable(db.get(), "Dir", "  C:\\App\\\\  ");
  EXPECT_EQ(GetVariable(db.get(), "Dir", ""), "C:\\App\\");
  SetPathVariable(db.get(), "Root", "C:\\");
  EXPECT_EQ(GetVariable(db.get(), "Root", ""), "C:");

  const int before = db->Variables->Count();
  SetVariable(db.get(), "", "x");
  SetTransientVariable(db.get(), "", "x");
  EXPECT_EQ(db->Variables->Count(), before);
}

TEST_F(VariablesTest, TransientVariablesAreNotSaved) {
  SetTransientPathVariable(db.get(), "Desktop", "C:\\Users\\me\\Desktop\\");
  EXPECT_EQ(GetVariable(db.get(), "Desktop", ""), "C:\\Users\\me\\Desktop");
  auto* found = db->Variables->FindByName("Desktop");
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->Transient);
  const std::string saved = db->SaveToString("kyproject");
  EXPECT_EQ(saved.find("Desktop"), std::string::npos);
  EXPECT_NE(saved.find("ProgramFiles"), std::string::npos);
}

// A run-time fact that costs to find out is asked when its variable is first read, and every
// way of reading sees it as if it had been stored: the name look-up (package contexts too),
// substitution, expressions. It takes over a variable of the same name as SetTransientVariable
// does, is never saved, and a value stored later replaces it.
TEST_F(VariablesTest, DeferredVariables) {
  int asked = 0;
  const int before = db->Variables->Count();
  SetDeferredVariable(db.get(), "Width", [&asked] {
    ++asked;
    return std::string("1024");
  });
  SetDeferredVariable(db.get(), "Vendor", [] { return std::string("%ProgramFiles%\\Deferred"); });
  SetDeferredVariable(db.get(), "", [] { return std::string("never"); });
  SetDeferredPathVariable(db.get(), "Folder", [] { return std::string("  C:\\Data\\ "); });
  EXPECT_EQ(db->Variables->Count(), before + 2) << "the project's Vendor is taken over, not doubled";
  EXPECT_EQ(asked, 0) << "nothing is asked before a read";

  EXPECT_EQ(GetVariable(db.get(), "width", ""), "1024");
  EXPECT_EQ(GetVariable(package, "Width", ""), "1024");  // through a package context
  EXPECT_EQ(GetVariableInt(db.get(), "Width", 0), 1024);
  EXPECT_EQ(ParseTextDefault(db.get(), 0, "%Width%x%Vendor%"), "1024xC:\\Program Files\\Deferred");
  std::string doubled;
  EvaluateText(db.get(), 0, "%Width% * 2", doubled, 0, true);
  EXPECT_EQ(doubled, "2048");
  EXPECT_EQ(GetVariable(db.get(), "Vendor", ""), "C:\\Program Files\\Deferred");  // substituted as any value
  EXPECT_EQ(GetVariable(db.get(), "Folder", ""), "C:\\Data");  // a path as SetPathVariable stores it
  EXPECT_GE(asked, 1);

  const std::string saved = db->SaveToString("kyproject");
  EXPECT_EQ(saved.find("name=\"Width\""), std::string::npos);
  EXPECT_EQ(saved.find("name=\"Vendor\""), std::string::npos) << "taken over: transient like every run-time fact";

  SetVariable(db.get(), "Width", "800");
  asked = 0;
  EXPECT_EQ(GetVariable(db.get(), "Width", ""), "800");
  EXPECT_EQ(asked, 0) << "a stored value replaces the source";
  EXPECT_TRUE(db->Variables->FindByName("Width")->Transient) << "and the variable stays unsaved";

  // Resolved at once: each source asked a single time, its answer kept, the variable unsaved.
  SetDeferredVariable(db.get(), "Height", [&asked] {
    ++asked;
    return std::string("768");
  });
  ResolveDeferredVariables(db.get());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(GetVariable(db.get(), "Height", ""), "768");
  EXPECT_EQ(GetVariable(db.get(), "Folder", ""), "C:\\Data");
  EXPECT_EQ(GetVariable(db.get(), "Width", ""), "800");
  EXPECT_EQ(asked, 1) << "no source is asked again";
  EXPECT_TRUE(db->Variables->FindByName("Height")->Transient);
  EXPECT_TRUE(reports.empty());
}

TEST_F(VariablesTest, ContextErrors) {
  auto* component = db->Components->AddNew<TkyComponent>();
  TXMLObject* none = nullptr;
  struct ErrorCase {
    TXMLObject* context;
    const char* message;
  } cases[] = {{none, "Package database was not assigned."}, {component, "Wrong class has been specified."}};
  for (const ErrorCase& c : cases) {
    try {
      GetVariable(c.context, "X", "");
      ADD_FAILURE() << "GetVariable raised nothing";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    try {
      SetVariable(c.context, "X", "1");
      ADD_FAILURE() << "SetVariable raised nothing";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(GetVariable(c.context, "", "d"), "");  // an empty name needs no context
    EXPECT_NO_THROW(SetVariable(c.context, "", "1"));
  }
}

TEST_F(VariablesTest, EnvironmentVariables) {
  const int before = db->Variables->Count();
  AddEnvironmentVariables(db.get(), {"TEMP=C:\\Temp", "=C:=C:\\", "Path=C:\\Windows", "PATH=C:\\Other",
                                     "ProgramFiles=D:\\Elsewhere", "EMPTY=", "A=x=y"});
  // Sorted ignoring case: "A", "EMPTY", "PATH=C:\\Other" before "Path=C:\\Windows" (the first wins), "ProgramFiles" (exists), "TEMP".
  EXPECT_EQ(GetVariable(db.get(), "A", ""), "x=y");
  EXPECT_EQ(GetVariable(db.get(), "Empty", "d"), "");
  EXPECT_EQ(GetVariable(db.get(), "PATH", ""), "C:\\Other");  // first in order; the vtEnvVar PATH does not block it
  EXPECT_EQ(GetVariable(db.get(), "ProgramFiles", ""), "C:\\Program Files");
  EXPECT_EQ(GetVariable(db.get(), "TEMP", ""), "C:\\Temp");
  ASSERT_EQ(db->Variables->Count(), before + 4);
  for (int i = before; i < db->Variables->Count(); ++i) EXPECT_TRUE(db->Variables->Item(i)->Transient);
  EXPECT_EQ(db->Variables->Item(before)->Name, "A");
  EXPECT_EQ(db->Variables->Item(before + 3)->Name, "TEMP");
}

}  // namespace
}  // namespace ky
