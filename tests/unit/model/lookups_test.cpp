// Finding the main database and the context of an object, packages, language tables and
// plug-in configuration values.
#include <gtest/gtest.h>

#include "model_fixture.h"

namespace ky {
namespace {

// Adds nothing to the shared fixture and only groups the tests below, each of which starts with
// its own database.
class LookupsTest : public test::ModelFixture {};

TEST_F(LookupsTest, MainDatabaseAndContextOfObjects) {
  auto* main = db->Packages->AddNew<TkyPackage>();
  main->FileName = "setup.exe";
  main->ID = "Main";
  auto* data = db->Packages->AddNew<TkyPackage>();
  data->FileName = "Data1.kyp";
  data->ID = "p2";
  auto* pluginOfData = data->Plugins->AddNew<TkyPlugin>();
  auto* componentOfData = db->Components->AddNew<TkyComponent>();
  // Differs from the package's FileName in case only, so the expected context also shows that this
  // match ignores case.
  componentOfData->Package = "data1.KYP";
  auto* fileOfData = componentOfData->Files->AddNew<TkyFile>();
  auto* unpackaged = db->Components->AddNew<TkyComponent>();
  auto* feature = db->Features->AddNew<TkyFeature>();
  // Its owner is a feature of the main database, so only the Package name set below can lead it to
  // the data package.
  auto* reference = feature->Components->AddNew<TkyComponent>();  // a feature's reference
  reference->Package = "Data1.kyp";
  // Needs the fixture's database to hold at least one variable already.
  auto* variable = db->Variables->Item(0);
  // Never added to a list, so there is no owner to climb to and both lookups give null.
  auto lone = TkyFeature::Create();

  struct Case {
    TXMLObject* object;
    TXMLObject* main;
    TXMLObject* context;
  } cases[] = {
      {db.get(), db.get(), db.get()},
      {data, db.get(), data},
      {pluginOfData, db.get(), data},
      {componentOfData, db.get(), data},
      {fileOfData, db.get(), data},
      {unpackaged, db.get(), db.get()},
      {reference, db.get(), data},
      {feature, db.get(), db.get()},
      {variable, db.get(), db.get()},
      {lone.get(), nullptr, nullptr},
      {nullptr, nullptr, nullptr},
  };
  // Goes by index so that a failure can name the row. The package row shows the difference between
  // the columns: its main database is db, but its context is the package itself.
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(MainDatabaseOf(cases[i].object), cases[i].main) << "case " << i;
    EXPECT_EQ(ContextOf(cases[i].object), cases[i].context) << "case " << i;
  }

  EXPECT_EQ(db->Packages->FindByFileName("DATA1.kyp"), data);
  EXPECT_EQ(db->Packages->FindByFileName("none"), nullptr);
  EXPECT_EQ(db->Packages->FindPackage("main"), main);
  EXPECT_EQ(db->Packages->FindByID("P2"), data);
  EXPECT_EQ(data->Database(), db.get());
  // The casts bring both sides to the same base type, so the comparison is about one object's
  // context part.
  EXPECT_EQ(&data->MainDatabase(), static_cast<TkyContext*>(db.get()));
  EXPECT_EQ(data->Evaluator(), &evaluator);
  EXPECT_EQ(AsContext(data), static_cast<TkyContext*>(data));
  EXPECT_THROW(AsContext(feature), Exception);
}

TEST_F(LookupsTest, LanguageTables) {
  db->Languages->LoadFromString(R"(<languages>
      <language id="de" lngid="1031"><param name="Title" value="Einrichtung"/></language>
      <language id="wiz" lngid="1033" pluginid="Wiz"><param name="Title" value="Wizard"/></language>
      <language id="en" lngid="1033"><param name="Title" value="Setup %Product%"/></language>
    </languages>)",
                                "languages");
  EXPECT_EQ(db->Languages->FindLanguage("1033", "")->ID, "en");  // empty plug-in: only the shared table
  EXPECT_EQ(db->Languages->FindLanguage("1033", "WIZ")->ID, "wiz");
  // A shared table for 1031 exists, but asking for a plug-in's table does not fall back to it.
  EXPECT_EQ(db->Languages->FindLanguage("1031", "wiz"), nullptr);
  EXPECT_EQ(db->Languages->FindLanguage("1049", ""), nullptr);

  // Through the context, as text substitution uses it.
  std::string text;
  // The text comes back raw, with %Product% still in it; replacing it is left to the substitution
  // tested below.
  EXPECT_TRUE(db->FindLanguageText("1033", "", "TITLE", text));
  EXPECT_EQ(text, "Setup %Product%");
  EXPECT_FALSE(db->FindLanguageText("1033", "", "Missing", text));
  // LangID picks the language table for [Title], so it has to be set before the GetVariable calls.
  SetVariable(db.get(), "LangID", "1033");
  SetVariable(db.get(), "Product", "App");
  db->PluginIDResolver = [](int32_t n) { return n == 1 ? std::string("wiz") : std::string(); };
  EXPECT_EQ(db->PluginID(1), "wiz");
  EXPECT_EQ(db->PluginID(0), "");
  // T is not defined, so the default "[Title]" is expanded. Number 0 resolves to an empty plug-in
  // ID and thus the shared table, whose "Setup %Product%" becomes "Setup App"; number 1 leads to
  // the wiz table.
  EXPECT_EQ(GetVariable(db.get(), "T", "[Title]", 0), "Setup App");
  EXPECT_EQ(GetVariable(db.get(), "T", "[Title]", 1), "Wizard");
}

TEST_F(LookupsTest, PluginSimpleConfig) {
  auto config = TkyPluginSimpleConfig::Create();
  config->LoadFromString(R"(<config>
      <paramgroup name="Page1"><param name="Caption" value="Welcome"/><param name="caption" value="second"/>
        <param name="Width" value="400"/></paramgroup>
      <paramgroup name="page1"><param name="Other" value="x"/></paramgroup>
      <paramgroup name="Empty"/>
    </config>)",
                         "config");
  // Group and parameter names ignore case, and of the two captions the first one wins.
  EXPECT_EQ(config->GetParam("PAGE1", "CAPTION", "-"), "Welcome");
  EXPECT_EQ(config->GetParam("page1", "Other", "-"), "-");  // only the first matching group
  EXPECT_EQ(config->GetParam("None", "Caption", "-"), "-");

  // The leftover entry shows that the call replaces the list and does not append to it.
  std::vector<std::string> list = {"stale"};
  config->GetGroupNames(list);
  EXPECT_EQ(list, (std::vector<std::string>{"Page1", "page1", "Empty"}));
  config->GetParamNames("page1", list);
  // Other is missing because it belongs to the second group of that name, while both spellings of
  // the caption are listed.
  EXPECT_EQ(list, (std::vector<std::string>{"Caption", "caption", "Width"}));
  // The list still holds three names here, so the empty result proves that an unknown group clears
  // it.
  config->GetParamNames("None", list);
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace ky
