#include "sys/inifile.h"

#include <gtest/gtest.h>

#include <map>

#include "sys/errors.h"

namespace ky {
namespace {

// Files in memory, with a record of how they were opened and written.
class MemoryFs : public IniFileSystem {
public:
  std::map<std::string, std::string> files;
  std::vector<std::pair<std::string, IniOpenMode>> opens;
  std::vector<std::string> createdFolders;
  bool failOpen = false;
  int rewrites = 0;

  std::string WindowsFolder() override { return "C:\\WINDOWS\\"; }
  bool FileExists(const std::string& f) override { return files.count(f) != 0; }
  void CreateFolder(const std::string& folder) override { createdFolders.push_back(folder); }
  std::unique_ptr<IniFileHandle> Open(const std::string& f, IniOpenMode mode) override {
    opens.emplace_back(f, mode);
    if (failOpen) return nullptr;
    if (mode == IniOpenMode::Read && !files.count(f)) return nullptr;
    files.emplace(f, std::string());
    return std::make_unique<Handle>(*this, f);
  }

private:
  struct Handle : IniFileHandle {
    Handle(MemoryFs& fs, std::string name) : fs(fs), name(std::move(name)) {}
    bool ReadAll(std::string& content) override {
      content = fs.files[name];
      return true;
    }
    bool Rewrite(const std::string& content) override {
      ++fs.rewrites;
      fs.files[name] = content;
      return true;
    }
    MemoryFs& fs;
    std::string name;
  };
};

class IniFileTest : public ::testing::Test {
protected:
  MemoryFs fs;
  const std::string name = "C:\\data\\test.ini";

  // An engine-style object (quotes kept) over the given content.
  std::unique_ptr<TztIniFile> Load(const std::string& content, bool readOnly = false, bool stripQuotes = false) {
    fs.files[name] = content;
    return std::make_unique<TztIniFile>(name, readOnly, true, true, true, stripQuotes, fs);
  }
  std::string Saved() { return fs.files[name]; }
};

TEST_F(IniFileTest, LoadRules) {
  auto ini = Load(
      "; comment\r\n"
      "before=dropped\r\n"
      "[ My Section ]\r\n"
      "  a  =  1  \r\n"
      "b\t=\tx = y\r\n"
      "no equals here\r\n"
      "\x1A\r\n"
      ";c=3\r\n"
      "q=\"quoted\"\r\n"
      "[Empty]\r\n"
      "\r\n"
      "[Lf]\nx=1\ny=2\n\r"
      "[Last]\r\nz=\tend");
  EXPECT_EQ(ini->ReadString(" My Section ", "a", "?"), "1");
  EXPECT_EQ(ini->ReadString(" my section ", "B", "?"), "x = y");  // everything after the first "="
  EXPECT_EQ(ini->ReadString(" My Section ", "c", "?"), "?");
  EXPECT_EQ(ini->ReadString(" My Section ", "q", "?"), "\"quoted\"");  // quotes kept in the engine
  EXPECT_EQ(ini->ReadString("My Section", "a", "?"), "?");             // inner spaces are part of the name
  // A section whose lines end in LF alone is one line: "[Lf]x=1y=2" is no header and no entry.
  StringList sections;
  ini->ReadSections(sections);
  EXPECT_EQ(sections, (StringList{" My Section ", "Empty", "Last"}));
  EXPECT_EQ(ini->ReadString("Last", "z", "?"), "end");
  EXPECT_FALSE(ini->Modified());
}

TEST_F(IniFileTest, LfOnlyFileIsOneLine) {
  auto ini = Load("[S]\na=1\nb=2\n");
  StringList sections{"stale"};
  ini->ReadSections(sections);
  EXPECT_TRUE(sections.empty());
  EXPECT_EQ(ini->ReadString("S", "a", "none"), "none");
}

TEST_F(IniFileTest, RewriteKeepsOnlySectionsWithLines) {
  auto ini = Load("; c\r\n[A]\r\nx = 1\r\n\r\njunk\r\n[Empty]\r\n[B]\r\ny=2\r\n");
  ini->WriteString("B", "z", "3");
  ini->UpdateFile();
  EXPECT_EQ(Saved(), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\nz=3\r\n\r\n");
  EXPECT_FALSE(ini->Modified());
  StringList lines;
  ini->GetStrings(lines);
  EXPECT_EQ(lines, (StringList{"[A]", "x=1", "", "[B]", "y=2", "z=3", ""}));
}

TEST_F(IniFileTest, StripQuotesOption) {
  auto ini = Load("[S]\r\na=\"x\"\r\nb='y'\r\nc=\"z'\r\nd=\"\r\ne=\"\"\r\n", false, true);
  EXPECT_EQ(ini->ReadString("S", "a", "?"), "x");
  EXPECT_EQ(ini->ReadString("S", "b", "?"), "y");
  EXPECT_EQ(ini->ReadString("S", "c", "?"), "\"z'");
  EXPECT_EQ(ini->ReadString("S", "d", "?"), "\"");
  EXPECT_EQ(ini->ReadString("S", "e", "?"), "");
}

TEST_F(IniFileTest, DuplicateSectionsKeepTheFirst) {
  auto ini = Load("[Sec]\r\na=1\r\n[Other]\r\nb=2\r\n[SEC]\r\na=9\r\nc=3\r\n[sec]\r\nd=4\r\n");
  EXPECT_EQ(ini->ReadString("sec", "a", "?"), "1");
  EXPECT_EQ(ini->ReadString("sec", "c", "?"), "?");
  EXPECT_EQ(ini->ReadString("sec", "d", "?"), "?");
  StringList sections;
  ini->ReadSections(sections);
  EXPECT_EQ(sections, (StringList{"Sec", "Other"}));
  EXPECT_FALSE(ini->Modified());
}

TEST_F(IniFileTest, MergeCallbackChoosesTheSurvivor) {
  fs.files[name] = "[S]\r\na=1\r\n[X]\r\nx=0\r\n[s]\r\na=2\r\n";
  int calls = 0;
  TztIniFile ini(name, true, true, true, true, false, fs,
                 [&](void* ctx, const std::string& n, const StringList& earlier, const StringList& later) {
                   ++calls;
                   EXPECT_EQ(ctx, &calls);
                   EXPECT_EQ(n, "S");
                   EXPECT_EQ(earlier, StringList{"a=1"});
                   EXPECT_EQ(later, StringList{"a=2"});
                   return false;  // keep the later one
                 },
                 &calls);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ini.ReadString("S", "a", "?"), "2");
  StringList sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections, (StringList{"X", "s"}));
}

TEST_F(IniFileTest, DuplicateKeysUseTheFirstLine) {
  auto ini = Load("[S]\r\nk=1\r\nK=2\r\n");
  EXPECT_EQ(ini->ReadString("S", "k", "?"), "1");
  ini->WriteString("S", "k", "3");
  EXPECT_EQ(ini->Sections()[0].lines, (StringList{"k=3", "K=2"}));
  ini->DeleteKey("S", "K");
  EXPECT_EQ(ini->Sections()[0].lines, (StringList{"K=2"}));
  EXPECT_EQ(ini->ReadString("S", "k", "?"), "2");
}

TEST_F(IniFileTest, WritesCompareTheWholeLine) {
  auto ini = Load("[S]\r\nKey=v\r\n");
  ini->WriteString("s", "Key", "v");
  EXPECT_FALSE(ini->Modified());  // identical line
  ini->WriteString("S", "KEY", "v");
  EXPECT_TRUE(ini->Modified());  // another letter case replaces the line
  EXPECT_EQ(ini->Sections()[0].lines, StringList{"KEY=v"});
  ini->WriteString("New", "a", "=b=");
  EXPECT_EQ(ini->ReadString("new", "a", "?"), "=b=");
}

TEST_F(IniFileTest, ReadInteger) {
  auto ini = Load("[S]\r\nhex=0x10\r\nHEX=0X1f\r\ndec=-42\r\nempty=\r\nbad=12a\r\nbadhex=0xZ\r\nbig=99999999999\r\n");
  const struct {
    const char* key;
    int32_t expected;
  } cases[] = {{"hex", 16}, {"dec", -42}, {"empty", 7}, {"bad", 7}, {"badhex", 7}, {"big", 7}, {"missing", 7}};
  for (const auto& c : cases) EXPECT_EQ(ini->ReadInteger("S", c.key, 7), c.expected) << c.key;
  EXPECT_TRUE(ini->ReadBool("S", "hex", false));
  EXPECT_TRUE(ini->ReadBool("S", "missing", true));
  EXPECT_FALSE(ini->ReadBool("S", "missing", false));
  ini->WriteInteger("S", "n", -5);
  ini->WriteBool("S", "b", true);
  EXPECT_EQ(ini->ReadString("S", "n", ""), "-5");
  EXPECT_EQ(ini->ReadString("S", "b", ""), "1");
}

TEST_F(IniFileTest, AppendMode) {
  auto ini = Load("[Log]\r\nk=1\r\n");
  ini->AppendMode = true;
  EXPECT_EQ(ini->ReadString("Log", "k", "def"), "def");
  ini->WriteString("Log", "k", "2");
  ini->WriteString("Other", "k", "3");
  ini->AppendMode = false;
  EXPECT_EQ(ini->Sections()[0].lines, (StringList{"k=1", "k=2"}));
  EXPECT_EQ(ini->ReadString("Other", "k", "?"), "3");
}

TEST_F(IniFileTest, SectionOperations) {
  auto ini = Load("[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
  StringList keys{"keep"};
  ini->ReadSection("a", keys);
  EXPECT_EQ(keys, (StringList{"keep", "x", "y"}));
  ini->ReadSection("missing", keys);
  EXPECT_EQ(keys.size(), 3u);

  StringList values{"y=old", "w=9"};
  ini->ReadSectionValues("A", values);
  EXPECT_EQ(values, (StringList{"x=1", "y=2", "w=9"}));

  ini->WriteSectionValues("B", {"z=4", "flag", "=lost", ""});
  EXPECT_EQ(ini->Sections()[1].lines, (StringList{"z=4", "flag="}));

  ini->EraseSection("a");
  StringList sections{"stale"};
  ini->ReadSections(sections);
  EXPECT_EQ(sections, StringList{"B"});
  EXPECT_EQ(ini->ReadString("B", "z", "?"), "4");
}

TEST_F(IniFileTest, EmptyKeyErasesOrFlushes) {
  auto ini = Load("[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
  ini->WriteString("A", "", "");
  EXPECT_TRUE(ini->Modified());
  EXPECT_EQ(fs.rewrites, 0);
  ini->WriteString("", "", "");
  EXPECT_EQ(fs.rewrites, 1);
  EXPECT_EQ(Saved(), "[B]\r\ny=2\r\n\r\n");
}

TEST_F(IniFileTest, DeleteKeyAddsMissingSectionWithoutWriting) {
  auto ini = Load("[A]\r\nx=1\r\n");
  ini->DeleteKey("B", "x");
  EXPECT_FALSE(ini->Modified());
  EXPECT_EQ(ini->Sections().Count(), 2u);
  ini->DeleteKey("A", "x");
  ini->UpdateFile();
  EXPECT_EQ(Saved(), "");
}

TEST_F(IniFileTest, SectionSearchWrapsFromTheLastHit) {
  auto ini = Load("[A]\r\na=1\r\n[B]\r\nb=2\r\n[C]\r\nc=3\r\n");
  EXPECT_EQ(ini->ReadString("C", "c", "?"), "3");
  EXPECT_EQ(ini->ReadString("A", "a", "?"), "1");
  EXPECT_EQ(ini->ReadString("B", "b", "?"), "2");
  TSectionList list;
  list.Add("x");
  list.Add("y");
  list.Add("X");
  EXPECT_EQ(list.Find("y"), 1);
  EXPECT_EQ(list.Remembered(), 1);
  EXPECT_EQ(list.Find("x"), 2);  // searching on from the last hit
  EXPECT_EQ(list.Find("x"), 2);
  list.Erase(0);
  EXPECT_EQ(list.Remembered(), 0);
  EXPECT_EQ(list.Find("nothing"), -1);
}

TEST_F(IniFileTest, OpeningAndWriting) {
  // A bare name lives in the Windows folder; a missing file loads empty with no handle.
  {
    TztIniFile ini("bare.ini", false, true, true, true, false, fs);
    EXPECT_EQ(ini.FileName(), "C:\\WINDOWS\\bare.ini");
    EXPECT_FALSE(ini.HasHandle());
    ini.WriteString("S", "k", "v");
  }  // the destructor writes, creating the folder
  EXPECT_EQ(fs.files["C:\\WINDOWS\\bare.ini"], "[S]\r\nk=v\r\n\r\n");
  EXPECT_EQ(fs.createdFolders, StringList{"C:\\WINDOWS\\"});
  EXPECT_EQ(fs.opens.back().second, IniOpenMode::Write);

  // Read-only objects read shared and never write.
  fs.opens.clear();
  {
    auto ro = Load("[S]\r\nk=1\r\n", true);
    EXPECT_FALSE(ro->HasHandle());
    ro->WriteString("S", "k", "2");
    EXPECT_TRUE(ro->Modified());
    ro->UpdateFile();
    EXPECT_FALSE(ro->Modified());
  }
  EXPECT_EQ(Saved(), "[S]\r\nk=1\r\n");
  EXPECT_EQ(fs.opens.back().second, IniOpenMode::Read);

  // Writable objects keep their handle and write through it.
  {
    auto rw = Load("[S]\r\nk=1\r\n");
    EXPECT_TRUE(rw->HasHandle());
    EXPECT_EQ(fs.opens.back().second, IniOpenMode::ReadWrite);
    rw->WriteString("S", "k", "2");
  }
  EXPECT_EQ(Saved(), "[S]\r\nk=2\r\n\r\n");
}

TEST_F(IniFileTest, FileThatCannotBeOpened) {
  fs.files[name] = "[S]\r\nk=1\r\n";
  fs.failOpen = true;
  try {
    TztIniFile ini(name, false, true, true, true, false, fs);
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + name);
  }
  // A file that cannot be opened for the write loses the changes silently.
  fs.files.erase(name);
  {
    TztIniFile ini(name, false, true, true, true, false, fs);
    ini.WriteString("S", "k", "v");
    ini.UpdateFile();
    EXPECT_FALSE(ini.Modified());
  }
  EXPECT_EQ(fs.files.count(name), 0u);
}

TEST_F(IniFileTest, EmptyNameStaysInMemory) {
  TztIniFile ini("", false, true, true, true, false, fs);
  ini.LoadFromText("[S]\r\nk=1\r\n");
  ini.WriteString("S", "k", "2");
  ini.UpdateFile();
  EXPECT_TRUE(fs.opens.empty());
  EXPECT_EQ(ini.SaveToText(), "[S]\r\nk=2\r\n\r\n");
}

}  // namespace
}  // namespace ky
