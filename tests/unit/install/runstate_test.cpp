// The state files of a suspended run: order, the first failure, the sealed password, and
// what a resumed run refuses to read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "install/install_fixture.h"
#include "install/runstate.h"

namespace ky::test {
namespace {

namespace fs = std::filesystem;

// The tests write the state of a suspended run to four files in a temporary folder and read it
// back, whole or damaged. Saved gathers the fixture's own objects for WriteRunState, and Objects
// gathers fresh ones for ReadRunState, so that a value found after reading must have come from the
// files. The seal is replaced by a simple reversible one that a test can make fail through canSeal
// and whose calls are counted in seals. Read and Write give direct access to the files for
// inspecting or damaging them.
class RunState : public InstallFixture {
protected:
  RunState() {
    std::random_device rd;
    // Two random numbers in the name keep test processes that run at the same time out of each
    // other's folders.
    dir = fs::temp_directory_path() / ("ky_runstate_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir);
    folder = dir.string() + "/";
    // A seal that can be told apart from the clear text and refuses what it did not seal.
    seal.Seal = [this](const std::string& clear, std::string& sealed) {
      // The count goes up before the refusal, so failed attempts are counted too.
      ++seals;
      if (!canSeal) return false;
      // The text is reversed behind a mark: "sesame" becomes "S:emases".
      sealed = "S:" + std::string(clear.rbegin(), clear.rend());
      return true;
    };
    seal.Open = [](const std::string& sealed, std::string& clear) {
      // With start position 0, rfind tests only whether the text begins with the mark.
      if (sealed.rfind("S:", 0) != 0) return false;
      // Copying backwards and stopping two short of the reverse end drops the "S:" and undoes the
      // reversal, so "S:emases" gives "sesame". The check above guarantees that these two
      // characters exist.
      clear.assign(sealed.rbegin(), sealed.rend() - 2);
      return true;
    };
  }
  ~RunState() override {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The order is main database, actions, uninstall data, features, the same as that of the state
  // files.
  TRunStateObjects Objects(TkyMainDatabase* d, TXMLObject* a, TXMLObject* u, TXMLObject* f) { return {d, a, u, f}; }
  TRunStateObjects Saved() { return {db.get(), actions.get(), uninstall.get(), features.get()}; }
  std::string Read(const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const char* name, const std::string& text) {
    std::ofstream out(dir / name, std::ios::binary);
    out << text;
  }

  fs::path dir;
  std::string folder;
  TSecretSeal seal;
  bool canSeal = true;
  int seals = 0;
  std::unique_ptr<TXMLObjectList> uninstall = TXMLObjectList::Create();
  std::unique_ptr<TXMLObjectList> features = TXMLObjectList::Create();
};

TEST_F(RunState, FourFilesWithTheirRootsAreReadBackIntoFreshObjects) {
  // The fields get values of their own, so that reading back mere defaults would not pass.
  db->InstallState = isRunAppBeforeInstall;
  db->InstallStateData = "Core,1";
  db->InstallMode = imAddRemove;
  db->Password = "sesame";
  db->TempBackupPath = "C:\\TEMP\\WORK\\BAK\\";
  AddVariable(*db->Variables, "InstallPath", "C:\\Program Files\\App");
  TkyPackage* main = db->Packages->AddNew<TkyPackage>();
  main->FileName = "setup";
  main->TempPath = "C:\\TEMP\\WORK\\setup\\";
  main->Main = true;
  TInstallFile* file = actions->AddAction<TInstallFile>("Core");
  file->FileName = "C:\\App\\a.dll";
  file->TmpFileName = "C:\\App\\ky1.tmp";
  ASSERT_TRUE(WriteRunState(folder, Saved(), seal));

  for (int i = 0; i < 4; ++i) {
    const std::string text = Read(kRunStateFiles[i]);
    EXPECT_NE(text.find(std::string("<") + kRunStateRoots[i]), std::string::npos) << kRunStateFiles[i];
  }
  EXPECT_EQ(Read("MainDB").find("sesame"), std::string::npos);  // never in the clear
  EXPECT_EQ(db->Password, "sesame");                             // the run keeps it

  // Nothing here shares data with the saved objects, so each value checked below comes from the
  // files.
  auto db2 = TkyMainDatabase::Create();
  auto actions2 = TInstallActions::Create();
  auto uninstall2 = TXMLObjectList::Create();
  auto features2 = TXMLObjectList::Create();
  ASSERT_TRUE(ReadRunState(folder, Objects(db2.get(), actions2.get(), uninstall2.get(), features2.get()), seal));
  EXPECT_EQ(db2->InstallState, isRunAppBeforeInstall);
  EXPECT_EQ(db2->InstallStateData, "Core,1");
  EXPECT_EQ(db2->InstallMode, imAddRemove);
  EXPECT_EQ(db2->Password, "sesame");
  EXPECT_EQ(db2->TempBackupPath, "C:\\TEMP\\WORK\\BAK\\");
  ASSERT_EQ(db2->Packages->Count(), 1);
  EXPECT_EQ(db2->Packages->Item(0)->TempPath, "C:\\TEMP\\WORK\\setup\\");
  EXPECT_TRUE(db2->Packages->Item(0)->Main);
  EXPECT_EQ(GetVariable(db2.get(), "InstallPath", ""), "C:\\Program Files\\App");
  ASSERT_EQ(actions2->Count(), 1);
  auto* file2 = actions2->ItemAs<TInstallFile>(0);
  ASSERT_NE(file2, nullptr);
  EXPECT_EQ(file2->TmpFileName, "C:\\App\\ky1.tmp");
}

TEST_F(RunState, APasswordThatCannotBeSealedIsLeftOut) {
  db->Password = "sesame";
  canSeal = false;
  ASSERT_TRUE(WriteRunState(folder, Saved(), seal));
  EXPECT_EQ(Read("MainDB").find("sesame"), std::string::npos);
  auto db2 = TkyMainDatabase::Create();
  // A password left out does not stop the resume: reading succeeds and the new database simply has
  // none.
  ASSERT_TRUE(ReadRunState(folder, Objects(db2.get(), actions.get(), uninstall.get(), features.get()), seal));
  EXPECT_EQ(db2->Password, "");
  EXPECT_EQ(db->Password, "sesame");
}

TEST_F(RunState, NoPasswordNeedsNoSeal) {
  ASSERT_TRUE(WriteRunState(folder, Saved(), seal));
  // Even a single attempt to seal an empty password would be counted here.
  EXPECT_EQ(seals, 0);
  EXPECT_TRUE(ReadRunState(folder, Saved(), seal));
}

TEST_F(RunState, TheFirstFileThatCannotBeWrittenEndsTheWriting) {
  // The folder holds another one, so it is not empty and cannot simply be replaced by a file.
  fs::create_directories(dir / "UninstallData" / "busy");  // a folder where the third file goes
  EXPECT_FALSE(WriteRunState(folder, Saved(), seal));
  EXPECT_TRUE(fs::is_regular_file(dir / "MainDB"));
  EXPECT_TRUE(fs::is_regular_file(dir / "InstallActions"));
  // The fourth file could have been written, so its absence shows that writing stopped at the
  // failure instead of skipping it.
  EXPECT_FALSE(fs::exists(dir / "RemoveFeatList"));
}

// Each file in turn missing, damaged, or under another root: the resume is refused.
TEST_F(RunState, AMissingDamagedOrForeignFileRefusesTheResume) {
  struct Case {
    int file;
    const char* content;  // nullptr: missing
  };
  // After the missing files come a tag cut short, elements left open and a wrong closing tag.
  // Files 1 and 2 then get well-formed text with each other's root, and the last case is an empty
  // file.
  const Case cases[] = {{0, nullptr}, {1, nullptr}, {2, nullptr}, {3, nullptr},
                        {0, "<kyproject"}, {0, "<kyproject><variables><variable name=\"a\"/>"},
                        {3, "<featureslist><x></featureslist>"},
                        {1, "<uninstalldata/>"}, {2, "<installactions/>"}, {3, ""}};
  for (const Case& c : cases) {
    // All four files are written anew in each round, so the damage of the previous case is gone
    // and exactly one file is bad.
    ASSERT_TRUE(WriteRunState(folder, Saved(), seal));
    const fs::path target = dir / kRunStateFiles[c.file];
    if (c.content)
      Write(kRunStateFiles[c.file], c.content);
    else
      fs::remove(target);
    auto db2 = TkyMainDatabase::Create();
    auto actions2 = TInstallActions::Create();
    auto uninstall2 = TXMLObjectList::Create();
    auto features2 = TXMLObjectList::Create();
    EXPECT_FALSE(ReadRunState(folder, Objects(db2.get(), actions2.get(), uninstall2.get(), features2.get()), seal))
        << kRunStateFiles[c.file] << " " << (c.content ? c.content : "(missing)");
  }
}

TEST_F(RunState, ASealedPasswordThatCannotBeOpenedRefusesTheResume) {
  db->Password = "sesame";
  ASSERT_TRUE(WriteRunState(folder, Saved(), seal));
  std::string text = Read("MainDB");
  const size_t at = text.find("password=\"");
  ASSERT_NE(at, std::string::npos);
  // The search text password=" is 10 characters long, so at + 10 is the first character of the
  // stored value. Replacing two characters keeps the XML well formed and spoils only the sealed
  // text.
  text.replace(at + 10, 2, "ZZ");  // no longer hexadecimal
  Write("MainDB", text);
  auto db2 = TkyMainDatabase::Create();
  EXPECT_FALSE(ReadRunState(folder, Objects(db2.get(), actions.get(), uninstall.get(), features.get()), seal));
  // The refused value must not end up in the database, not even in part.
  EXPECT_EQ(db2->Password, "");
}

}  // namespace
}  // namespace ky::test
