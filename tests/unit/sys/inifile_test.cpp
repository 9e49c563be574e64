/*
 * Checks how TztIniFile parses, looks up, changes and writes INI text, with MemoryFs in place of
 * the disk. Load stores the content and builds an object over it; changes mark the object as
 * modified and reach the files map through UpdateFile or the destructor, where Saved reads them.
 * The last part compares large sections with a plain model that searches line by line, because an
 * index must not change an answer or the order of lines.
 */
#include "sys/inifile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>

#include "sys/errors.h"

namespace ky {
namespace {

// Files in memory, with a record of how they were opened and written.
class MemoryFs : public IniFileSystem {
public:
  // A name present in this map counts as an existing file, even with empty content.
  std::map<std::string, std::string> files;
  std::vector<std::pair<std::string, IniOpenMode>> opens;
  std::vector<std::string> createdFolders;
  bool failOpen = false;
  // Counts calls of Rewrite, so a test can tell a change in memory from one that was written.
  int rewrites = 0;

  std::string WindowsFolder() override { return "C:\\WINDOWS\\"; }
  bool FileExists(const std::string& f) override { return files.count(f) != 0; }
  void CreateFolder(const std::string& folder) override { createdFolders.push_back(folder); }
  // A null result stands for a failed open. The attempt is recorded first, so opens also lists the
  // failures. Reading needs an existing file; the other modes create an empty one.
  std::unique_ptr<IniFileHandle> Open(const std::string& f, IniOpenMode mode) override {
    opens.emplace_back(f, mode);
    if (failOpen) return nullptr;
    if (mode == IniOpenMode::Read && !files.count(f)) return nullptr;
    // emplace leaves existing content alone, so opening never truncates a file; only Rewrite
    // replaces its content.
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
    // A reference, so the file system must outlive its handles. In the fixture it does, as objects
    // made inside a test end before the fixture's members.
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
    // The content must be in place first, because the constructor loads the file.
    fs.files[name] = content;
    return std::make_unique<TztIniFile>(name, readOnly, true, true, true, stripQuotes, fs);
  }
  // Indexing the map creates an empty entry for an unknown name. A test that wants to know whether
  // a file exists has to use files.count instead.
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
  // Blanks around the key and the value are dropped, while those inside the section's brackets are
  // kept.
  EXPECT_EQ(ini->ReadString(" My Section ", "a", "?"), "1");
  EXPECT_EQ(ini->ReadString(" my section ", "B", "?"), "x = y");  // everything after the first "="
  EXPECT_EQ(ini->ReadString(" My Section ", "c", "?"), "?");
  EXPECT_EQ(ini->ReadString(" My Section ", "q", "?"), "\"quoted\"");  // quotes kept in the engine
  EXPECT_EQ(ini->ReadString("My Section", "a", "?"), "?");             // inner spaces are part of the name
  // A section whose lines end in LF alone is one line: "[Lf]x=1y=2" is no header and no entry.
  StringList sections;
  ini->ReadSections(sections);
  // Empty is listed although it has no lines, and Last shows that loading goes on after the \x1A
  // line.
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
  // Comments, blank lines, text without "=" and sections without lines are lost on a rewrite. "x =
  // 1" becomes "x=1", and one blank line closes each section.
  EXPECT_EQ(Saved(), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\nz=3\r\n\r\n");
  EXPECT_FALSE(ini->Modified());
  StringList lines;
  ini->GetStrings(lines);
  EXPECT_EQ(lines, (StringList{"[A]", "x=1", "", "[B]", "y=2", "z=3", ""}));
}

TEST_F(IniFileTest, StripQuotesOption) {
  auto ini = Load("[S]\r\na=\"x\"\r\nb='y'\r\nc=\"z'\r\nd=\"\r\ne=\"\"\r\n", false, true);
  // Quotes go only as a matching pair around the value. A mixed pair stays, a lone quote is no
  // pair, and a pair around nothing leaves an empty value.
  EXPECT_EQ(ini->ReadString("S", "a", "?"), "x");
  EXPECT_EQ(ini->ReadString("S", "b", "?"), "y");
  EXPECT_EQ(ini->ReadString("S", "c", "?"), "\"z'");
  EXPECT_EQ(ini->ReadString("S", "d", "?"), "\"");
  EXPECT_EQ(ini->ReadString("S", "e", "?"), "");
}

TEST_F(IniFileTest, DuplicateSectionsKeepTheFirst) {
  auto ini = Load("[Sec]\r\na=1\r\n[Other]\r\nb=2\r\n[SEC]\r\na=9\r\nc=3\r\n[sec]\r\nd=4\r\n");
  EXPECT_EQ(ini->ReadString("sec", "a", "?"), "1");
  // The later section is dropped whole and not merged, so its key c is unknown. Dropping it does
  // not count as a modification either.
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
  // The callback is asked while the constructor loads. Answering false drops the earlier section,
  // so "s" takes its place in file order, after X.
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
  // The write replaces the first matching line and leaves the duplicate alone. Deleting that first
  // line then brings "K=2" to light, so a deleted key can still have a value.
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
  // The stored line is "a==b=". It is split at its first "=", so the value comes back as "=b=".
  ini->WriteString("New", "a", "=b=");
  EXPECT_EQ(ini->ReadString("new", "a", "?"), "=b=");
}

TEST_F(IniFileTest, ReadInteger) {
  auto ini = Load("[S]\r\nhex=0x10\r\nHEX=0X1f\r\ndec=-42\r\nempty=\r\nbad=12a\r\nbadhex=0xZ\r\nbig=99999999999\r\n");
  // HEX repeats the key hex, so 0x10 from the first line counts and gives 16. An empty value,
  // trailing characters, bad hex digits and a number beyond 32 bits give the default 7.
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
  // Append mode also creates a section that is missing.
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
  // A missing section leaves the list as it was.
  EXPECT_EQ(keys.size(), 3u);

  StringList values{"y=old", "w=9"};
  ini->ReadSectionValues("A", values);
  // The section's lines come first, and the old y gives way to "y=2"; w is unknown to the section
  // and stays behind them.
  EXPECT_EQ(values, (StringList{"x=1", "y=2", "w=9"}));

  ini->WriteSectionValues("B", {"z=4", "flag", "=lost", ""});
  // An entry without "=" is stored with an empty value. Entries with an empty key are skipped.
  EXPECT_EQ(ini->Sections()[1].lines, (StringList{"z=4", "flag="}));

  ini->EraseSection("a");
  StringList sections{"stale"};
  ini->ReadSections(sections);
  EXPECT_EQ(sections, StringList{"B"});
  EXPECT_EQ(ini->ReadString("B", "z", "?"), "4");
}

TEST_F(IniFileTest, EmptyKeyErasesOrFlushes) {
  auto ini = Load("[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
  // With a section name, an empty key and value erase that section in memory only. With all three
  // empty, the call writes the file, which raises rewrites to 1.
  ini->WriteString("A", "", "");
  EXPECT_TRUE(ini->Modified());
  EXPECT_EQ(fs.rewrites, 0);
  ini->WriteString("", "", "");
  EXPECT_EQ(fs.rewrites, 1);
  EXPECT_EQ(Saved(), "[B]\r\ny=2\r\n\r\n");
}

TEST_F(IniFileTest, DeleteKeyAddsMissingSectionWithoutWriting) {
  auto ini = Load("[A]\r\nx=1\r\n");
  // The look-up creates section B, but an empty section would not be written, so the object stays
  // unmodified.
  ini->DeleteKey("B", "x");
  EXPECT_FALSE(ini->Modified());
  EXPECT_EQ(ini->Sections().Count(), 2u);
  ini->DeleteKey("A", "x");
  ini->UpdateFile();
  // Neither section has a line left, so the rewritten file is empty.
  EXPECT_EQ(Saved(), "");
}

TEST_F(IniFileTest, SectionSearchWrapsFromTheLastHit) {
  auto ini = Load("[A]\r\na=1\r\n[B]\r\nb=2\r\n[C]\r\nc=3\r\n");
  // The order C, A, B makes the second look-up start behind its target, so it succeeds only by
  // wrapping to the front.
  EXPECT_EQ(ini->ReadString("C", "c", "?"), "3");
  EXPECT_EQ(ini->ReadString("A", "a", "?"), "1");
  EXPECT_EQ(ini->ReadString("B", "b", "?"), "2");
  TSectionList list;
  list.Add("x");
  list.Add("y");
  list.Add("X");
  EXPECT_EQ(list.Find("y"), 1);
  EXPECT_EQ(list.Remembered(), 1);
  // The search starts at the remembered index 1, passes "y" and meets "X" at 2 before it could
  // wrap to "x" at 0. Repeating it starts at 2 and hits at once.
  EXPECT_EQ(list.Find("x"), 2);  // searching on from the last hit
  EXPECT_EQ(list.Find("x"), 2);
  list.Erase(0);
  // Erasing an entry shifts the later ones, so the remembered index goes back to 0.
  EXPECT_EQ(list.Remembered(), 0);
  EXPECT_EQ(list.Find("nothing"), -1);
}

TEST_F(IniFileTest, OpeningAndWriting) {
  // A bare name lives in the Windows folder; a missing file loads empty with no handle.
  {
    TztIniFile ini("bare.ini", false, true, true, true, false, fs);
    EXPECT_EQ(ini.FileName(), "C:\\WINDOWS\\bare.ini");
    // Loading a missing file does not create it. The file is opened in Write mode only when there
    // is something to save.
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
    // UpdateFile clears the mark although a read-only object writes nothing, so the change never
    // reaches the file.
    EXPECT_FALSE(ro->Modified());
  }
  EXPECT_EQ(Saved(), "[S]\r\nk=1\r\n");
  // Checked after the object has ended, so this also shows that the destructor did not open the
  // file for writing.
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
  // With an empty name, text goes in and out through LoadFromText and SaveToText, and UpdateFile
  // opens nothing.
  TztIniFile ini("", false, true, true, true, false, fs);
  ini.LoadFromText("[S]\r\nk=1\r\n");
  ini.WriteString("S", "k", "2");
  ini.UpdateFile();
  EXPECT_TRUE(fs.opens.empty());
  EXPECT_EQ(ini.SaveToText(), "[S]\r\nk=2\r\n\r\n");
}


// ---- the key index of large sections ----

// The rules of the look-ups without any index: the first section of the name (ignoring
// ASCII case), the first line whose text before its first "=" is the key (ignoring case).
class PlainIniModel {
public:
  struct Section {
    std::string name;
    std::vector<std::string> lines;
  };
  std::vector<Section> sections;
  bool appendMode = false;

  static bool Same(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The casts matter because toupper is undefined for negative char values.
    for (size_t i = 0; i < a.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
  }
  // The pointer leads into the vector and is valid only until another section is added.
  Section* Find(const std::string& name, bool create) {
    for (auto& s : sections)
      if (Same(s.name, name)) return &s;
    if (!create) return nullptr;
    sections.push_back({name, {}});
    return &sections.back();
  }
  // Gives the index of the first matching line, or -1. Lines without "=" never match.
  static int Line(const Section& s, const std::string& key) {
    for (size_t i = 0; i < s.lines.size(); ++i) {
      const size_t eq = s.lines[i].find('=');
      if (eq != std::string::npos && Same(s.lines[i].substr(0, eq), key)) return static_cast<int>(i);
    }
    return -1;
  }
  std::string Read(const std::string& section, const std::string& key, const std::string& def) {
    Section* s = Find(section, false);
    const int line = s && !appendMode ? Line(*s, key) : -1;
    return line < 0 ? def : s->lines[line].substr(s->lines[line].find('=') + 1);
  }
  void Write(const std::string& section, const std::string& key, const std::string& value) {
    Section* s = Find(section, true);
    const int line = appendMode ? -1 : Line(*s, key);
    if (line < 0)
      s->lines.push_back(key + "=" + value);
    else
      s->lines[line] = key + "=" + value;
  }
  void Delete(const std::string& section, const std::string& key) {
    // Creates a missing section just as DeleteKey does. Text() leaves it out while it has no
    // lines.
    Section* s = Find(section, true);
    const int line = appendMode ? -1 : Line(*s, key);
    if (line >= 0) s->lines.erase(s->lines.begin() + line);
  }
  std::string Text() const {
    std::string text;
    for (const auto& s : sections) {
      if (s.lines.empty()) continue;
      text += "[" + s.name + "]\r\n";
      for (const auto& l : s.lines) text += l + "\r\n";
      text += "\r\n";
    }
    return text;
  }
};

TEST_F(IniFileTest, LargeSectionsAnswerAndWriteAsWithoutAnIndex) {
  // Many writes, re-writes, appends (which make names occur twice), deletions and reads, on a
  // section large enough for its index and on a small one: every answer and the whole text
  // stay those of the plain look-ups.
  std::string text = "[Big]\r\n";
  PlainIniModel model;
  model.sections.push_back({"Big", {}});
  for (int i = 0; i < 300; ++i) {
    // Loaded twice under another letter case: the first line of the name counts.
    const std::string line = (i % 50 == 0 ? "KEY" : "key") + std::to_string(i % 250) + "=" + std::to_string(i);
    text += line + "\r\n";
    model.sections[0].lines.push_back(line);
  }
  text += "[Small]\r\nkey1=s\r\n";
  model.sections.push_back({"Small", {"key1=s"}});
  auto ini = Load(text);
  // Loading must agree first, so that a later difference can only come from the operations below.
  ASSERT_EQ(ini->SaveToText(), model.Text());

  // The fixed seed gives the same sequence in each run, so a failing step can be repeated.
  std::mt19937 random(16);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* sectionNames[] = {"Big", "big", "BIG", "Small", "small", "New"};
  for (int step = 0; step < 20000; ++step) {
    // Numbers from 250 to 319 were not loaded, so the steps also look for missing keys and add new
    // ones.
    std::string key = "key" + std::to_string(pick(320));
    if (pick(4) == 0)
      for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Writing "key5=x" with value 3 stores "key5=x=3", a line named key5. The key as passed is
    // never found again, so each such write adds another line.
    if (pick(50) == 0) key += "=x";  // names no line (a line's name ends before its first "=")
    const std::string section = sectionNames[pick(6)];
    // With only five values, a write often repeats the line that is already there.
    const std::string value = std::to_string(pick(5));
    switch (pick(10)) {
      case 0:
      case 1:
      case 2:
        ini->WriteString(section, key, value);
        model.Write(section, key, value);
        break;
      case 3:
        // The mode is switched on for this one write and off again on both sides, since it would
        // also make reads answer the default.
        ini->AppendMode = model.appendMode = true;
        ini->WriteString(section, key, value);
        model.Write(section, key, value);
        ini->AppendMode = model.appendMode = false;
        break;
      case 4:
      case 5:
        ini->DeleteKey(section, key);
        model.Delete(section, key);
        break;
      default:
        ASSERT_EQ(ini->ReadString(section, key, "?"), model.Read(section, key, "?")) << step << " " << key;
    }
    if (step % 997 == 0) {
      ASSERT_EQ(ini->SaveToText(), model.Text()) << step;
    }
  }
  EXPECT_EQ(ini->SaveToText(), model.Text());
  ini->UpdateFile();
  EXPECT_EQ(Saved(), model.Text());
}

TEST_F(IniFileTest, ALogWrittenAgainWithTheSameEntriesKeepsItsBytes) {
  // What a repair does with the install log: every entry written again, in another order.
  std::string text = "[Strings]\r\nAppID=X\r\n\r\n[core.CopyFiles]\r\n";
  for (int i = 0; i < 5000; ++i) text += "C:\\App\\file" + std::to_string(i) + ".txt=\r\n";
  text += "\r\n";
  auto ini = Load(text);
  // Written in reverse, yet each write finds its identical line and moves nothing, so order and
  // bytes stay the same.
  for (int i = 4999; i >= 0; --i) ini->WriteString("core.CopyFiles", "C:\\App\\file" + std::to_string(i) + ".txt", "");
  ini->WriteString("strings", "AppID", "X");
  EXPECT_FALSE(ini->Modified());
  EXPECT_EQ(ini->SaveToText(), text);
  // Deleted and written again: at the end of its section.
  ini->DeleteKey("core.CopyFiles", "C:\\APP\\FILE0.TXT");
  EXPECT_EQ(ini->ReadString("core.CopyFiles", "C:\\App\\file0.txt", "gone"), "gone");
  // Deleting file0 moved this line up by one. A position remembered from before the deletion would
  // now point to the wrong line.
  EXPECT_EQ(ini->ReadString("core.CopyFiles", "C:\\App\\file1.txt", "gone"), "");
  ini->WriteString("core.CopyFiles", "C:\\App\\file0.txt", "");
  ini->UpdateFile();
  const std::string first = "C:\\App\\file0.txt=\r\n";
  std::string expected = text;
  expected.erase(expected.find(first), first.size());
  // The last two characters are the blank line that closes the section, so the entry goes in just
  // before them.
  expected.insert(expected.size() - 2, first);
  EXPECT_EQ(Saved(), expected);
}

}  // namespace
}  // namespace ky
