// The Windows families of the built-in functions against the real system of the unit
// prefix: files in a scratch folder, registry values under HKCU\Software\KyFunctionsTest (the
// program's own key: the registry tests of the system layer, which run beside it, own KyUnitTest),
// programs started through cmd.exe and batch files, mutexes, windows and message boxes
// (those two need a display: run the Windows tests under Xvfb).
#include <atomic>
#include <thread>

#include "functions_fixture.h"
#include "sys/fileinfo.h"
#include "sys/fileutils.h"
#include "sys/process.h"
#include "sys/registry.h"
#include "sys/scratch.h"
#include "sys/shelllink.h"
#include "sys/win.h"

namespace ky {
namespace {

using test::EvalCase;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

bool DisplayAvailable() {
  HWND probe = CreateWindowExA(0, "STATIC", "probe", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!probe) return false;
  DestroyWindow(probe);
  return true;
}

std::string SystemFolder() {
  char buf[MAX_PATH] = {};
  GetSystemDirectoryA(buf, MAX_PATH);
  return NormalPath(buf);
}

// Gives the file a local modification time.
void SetLocalFileTime(const std::string& file, WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME st{};
  st.wYear = year, st.wMonth = month, st.wDay = day, st.wHour = hour, st.wMinute = minute, st.wSecond = second;
  FILETIME local{}, utc{};
  SystemTimeToFileTime(&st, &local);
  LocalFileTimeToFileTime(&local, &utc);
  HANDLE h = CreateFileA(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SetFileTime(h, nullptr, nullptr, &utc);
  CloseHandle(h);
}

class FunctionsWinTest : public test::FunctionsFixture {
protected:
  // Runs the cases with "D\" standing for the scratch folder.
  void CheckIn(const std::vector<std::pair<std::string, std::string>>& cases) {
    for (const auto& [expression, expected] : cases) {
      std::string e = expression, want = expected;
      for (std::string* s : {&e, &want})
        for (size_t at; (at = s->find("D\\")) != std::string::npos;) s->replace(at, 2, dir.path());
      EXPECT_EQ(Eval(e), want) << e;
    }
  }

  test::ScratchFolder dir;
};

TEST_F(FunctionsWinTest, FilesAndFolders) {
  const std::string versionDll = ExtractFilePath(ProgramPath()) + "kyverdll.dll";
  CheckIn({
      {"SaveFile('D\\a.txt', 'hello')", ""},
      {"LoadFile('D\\a.txt')", "hello"},
      {"FileSize('D\\a.txt')", "5"},
      {"FileExists('D\\a.txt') & FolderExists('D\\a.txt')", "10"},
      {"FileExists('D\\') & FolderExists('D\\')", "01"},
      {"FileSize('D\\missing')", "-1"},
      {"LoadFile('D\\missing')", ""},
      {"FileVersion('D\\a.txt')", "0"},
      {"FileVersion(" + Quoted(versionDll) + ")", "1.2.3.4"},
      {"FileDate('D\\missing')", "12/30/1899 00:00:00"},
      {"SaveFile('D\\a.txt', 'hi') & LoadFile('D\\a.txt')", "hi"},
      {"CreateFolder('D\\x\\y\\z') & FolderExists('D\\x\\y\\z')", "1"},
      {"CopyFile('D\\a.txt', 'D\\x\\b.txt') & LoadFile('D\\x\\b.txt')", "1hi"},
      {"CopyFile('D\\missing', 'D\\x\\c.txt') & FileExists('D\\x\\c.txt')", "00"},
      {"RenameFile('D\\x\\b.txt', 'D\\c.txt') & FileExists('D\\x\\b.txt') & LoadFile('D\\c.txt')", "10hi"},
      {"RenameFile('D\\c.txt', 'D\\a.txt')", "0"},
      {"RenameFile('D\\missing', 'D\\d.txt')", "0"},
      {"DeleteFile('D\\c.txt') & DeleteFile('D\\c.txt')", "10"},
      {"LoadFile('D\\a.txt', 'x')", test::kWrongCount},
  });

  // The time stamp in the engine's format; a read-only file is deleted all the same.
  SetLocalFileTime(dir / "a.txt", 2021, 6, 15, 10, 20, 30);
  SetFileAttributesA((dir / "a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  CheckIn({
      {"FileDate('D\\a.txt')", "06/15/2021 10:20:30"},
      {"DeleteFile('D\\a.txt') & FileExists('D\\a.txt')", "10"},
  });

  // The short form names the same file; a missing path comes back unchanged.
  dir.Write("long file name.text", "x");
  const std::string shortName = Eval("ShortFileName(" + Quoted(dir / "long file name.text") + ")");
  EXPECT_NE(shortName, dir / "long file name.text");
  EXPECT_EQ(Eval("LoadFile(" + Quoted(shortName) + ")"), "x");
  EXPECT_EQ(Eval("ShortFileName(" + Quoted(dir / "no such file.text") + ")"), dir / "no such file.text");
}

TEST_F(FunctionsWinTest, ClearFolder) {
  CreateFolder(dir / "x\\sub");
  dir.Write("x\\a.tmp", "1");
  dir.Write("x\\keep.txt", "2");
  dir.Write("x\\sub\\b.tmp", "3");
  CheckIn({
      {"ClearFolder('D\\missing', '*', 1, 1)", "0"},
      {"ClearFolder('D\\x', '*.tmp', 0, 0) & FileExists('D\\x\\a.tmp') & FileExists('D\\x\\sub\\b.tmp')", "101"},
      {"ClearFolder('D\\x\\', '*.tmp', 1, 0) & FileExists('D\\x\\sub\\b.tmp') & FolderExists('D\\x\\sub')", "100"},
  });
  // The folder still holds keep.txt, so it cannot be removed: the error leaves the evaluation.
  const std::string error = Eval("ClearFolder(" + Quoted(dir / "x") + ", '*.tmp', 1, 1)");
  EXPECT_EQ(error.rfind("error: Cannot remove folder", 0), 0u) << error;
  CheckIn({{"ClearFolder('D\\x', '*', 1, 1) & FolderExists('D\\x')", "10"}});
}

TEST_F(FunctionsWinTest, Execute) {
  const std::string cmd = Quoted(SystemFolder() + "cmd.exe");
  dir.Write("run.bat", "@echo off\r\necho %1> out.txt\r\ncd >> out.txt\r\nexit 5\r\n");
  CreateFolder(dir / "work");
  CheckIn({
      {"Execute(" + cmd + ", '/c exit 7', '', 3, 1)", "7"},
      {"Execute(" + cmd + ", '  /c exit 8  ', '', 0, 1)", "8"},
      {"Execute('D\\run.bat', 'arg1', '\"D\\work\" ', 3, 1)", "5"},
      {"LoadFile('D\\work\\out.txt')", "arg1\r\nD\\work\r\n"},
      {"Execute('D\\missing.exe', '', '', 3, 1)", "-1"},
      {"Execute(" + cmd + ", '/c exit 3', '', 3, 0)", "0"},
      {"Execute('D\\missing.exe', '', '', 3, 0)", "2"},
  });
  // A shortcut is no process image: the shell opens it and its program runs (waited for
  // when the shell hands back the process, which Wine's shell does not).
  TztShellLink link;
  link.Path = SystemFolder() + "cmd.exe";
  link.Arguments = "/c echo ran> \"" + (dir / "ran.txt") + "\"";
  ASSERT_TRUE(link.SaveAs(dir / "run.lnk"));
  EXPECT_NE(Eval("Execute(" + Quoted(dir / "run.lnk") + ", '', '', 3, 1)"), "-1");
  for (int i = 0; i < 100 && !FileExists(dir / "ran.txt"); ++i) Sleep(50);
  EXPECT_TRUE(FileExists(dir / "ran.txt"));

  // Once the session is ending nothing is waited for.
  StopWaitingForPrograms();
  EXPECT_EQ(Eval("Execute(" + cmd + ", '/c exit 9', '', 3, 1)"), "0");
  ResumeWaitingForPrograms();
}

TEST_F(FunctionsWinTest, Registry) {
  const std::string root = "HKCU\\Software\\KyFunctionsTest";
  const std::string key = Quoted(root + "\\Funcs");
  DeleteKey(root, true);
  EXPECT_EQ(Eval("RegKeyExists(" + key + ")"), "0");
  EXPECT_EQ(Eval("RegKeyExists('HKLM\\SOFTWARE\\Microsoft')"), "1");

  // SetRegParam's type argument, what it writes and what GetRegParam reads back.
  struct TypeCase {
    std::string type;
    std::string value;
    uint32_t written;
    std::string read;
  };
  const std::vector<TypeCase> types = {
      {"0", "text", kRegSz, "text"},           {"'x'", "text", kRegSz, "text"},
      {"-5", "text", kRegSz, "text"},          {"1", "42", kRegDword, "42"},
      {"2", "0a0B", kRegBinary, "0A0B"},       {"3", "a\r\nb", kRegMultiSz, "a\r\nb"},
      {"9", "c", kRegMultiSz, "c"},
  };
  for (const TypeCase& t : types) {
    const std::string call = "SetRegParam(" + key + ", 'V', " + Quoted(t.value) + ", " + t.type + ")";
    EXPECT_EQ(Eval(call), "1") << call;
    EXPECT_EQ(GetParamType(root + "\\Funcs", "V"), t.written) << call;
    EXPECT_EQ(Eval("GetRegParam(" + key + ", 'V', 'def')"), t.read) << call;
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"RegKeyExists(" + key + ") & RegParamExists(" + key + ", 'V') & RegParamExists(" + key + ", 'W')", "110"},
      {"GetRegParam(" + key + ", 'W', 'def')", "def"},
      {"SetRegParam(" + key + ", '', 'default value', 0) & GetRegParam(" + key + ", '', '')", "1default value"},
      {"DeleteRegParam(" + key + ", 'V') & DeleteRegParam(" + key + ", 'V')", "10"},
      {"DeleteRegParam(" + key + ")", test::kWrongCount},
      {"SetRegParam(" + Quoted(root + "\\Funcs\\Deep\\Er") + ", 'X', '1', 0)", "1"},
      {"DeleteRegKey(" + Quoted(root) + ") & RegKeyExists(" + Quoted(root) + ")", "10"},
      {"DeleteRegKey('HKCU') & DeleteRegKey('')", "00"},
      {"RegKeyExists('HKCU\\Software')", "1"},
  };
  for (const auto& [expression, expected] : cases) EXPECT_EQ(Eval(expression), expected) << expression;
}

TEST_F(FunctionsWinTest, MutexesAndTheDotNetRuntime) {
  const std::string name = "KyFunctionsTestMutex" + std::to_string(GetCurrentProcessId());
  EXPECT_EQ(Eval("MutexExists(" + Quoted(name) + ")"), "0");
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(Eval("MutexExists(" + Quoted(name) + ")"), "1");
  CloseHandle(mutex);
  EXPECT_EQ(Eval("MutexExists(" + Quoted(name) + ")"), "0");

  // The unit prefix has no .NET runtime (mscoree is switched off), so even a registered
  // version does not count.
  ASSERT_TRUE(WriteParamString("HKLM\\SOFTWARE\\Microsoft\\.NETFramework\\policy\\v1.1", "4322", "3706-4322"));
  Check({
      {"NETFrameworkInstalled", "0"},
      {"NETFrameworkInstalled('1.1.4322')", "0"},
      {"NETFrameworkInstalled('2')", "0"},
      {"NETFrameworkInstalled('1', '2')", test::kWrongCount},
  });
  DeleteKey("HKLM\\SOFTWARE\\Microsoft\\.NETFramework\\policy\\v1.1", false);
}

// The system's upper-case table folds the letters of the code page, not only ASCII.
TEST_F(FunctionsWinTest, SystemLetterCase) {
  Check({
      {"FindSubStr('caf\xE9 CAF\xC9', '\xC9', 5)", "9"},
      {"ReplaceStr('\xE9t\xC9', '\xE9', 'e', 1)", "ete"},
      {"CompareText('\xE9', '\xC9')", "0"},
      {"FindListStr('a\r\n\xE9', '\xC9', 1)", "1"},
  });
}

TEST_F(FunctionsWinTest, WindowTitles) {
  if (!DisplayAvailable()) GTEST_SKIP() << "no display";
  HWND window = CreateWindowExA(0, "STATIC", "KyFunctionsProbe 42", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  Check({
      {"WindowExists('kyfunctionsprobe*')", "1"},
      {"WindowExists('KyFunctionsProbe ?2')", "1"},
      {"WindowExists('*probe 4?')", "1"},
      {"WindowExists('KyFunctionsProbe ?')", "0"},
  });
  DestroyWindow(window);
  EXPECT_EQ(Eval("WindowExists('kyfunctionsprobe*')"), "0");
}

// Answers the boxes captioned "KyAsk" one by one with the buttons of `answers`, recording
// each box's text and whether it had that button.
class BoxAnswerer {
public:
  explicit BoxAnswerer(std::vector<int> answers) : answers_(std::move(answers)), thread_([this] { Run(); }) {}
  ~BoxAnswerer() { Finish(); }

  // Stops answering; what was seen, one entry per box.
  std::vector<std::string> Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

private:
  void Run() {
    size_t next = 0;
    HWND last = nullptr;
    while (!stop_ && next < answers_.size()) {
      HWND box = FindWindowA("#32770", "KyAsk");
      if (box && box != last && IsWindowVisible(box)) {
        char text[256] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text - 1);
        const int button = answers_[next++];
        seen_.push_back(std::string(text) + (GetDlgItem(box, button) ? "" : " (no such button)"));
        last = box;
        PostMessageA(box, WM_COMMAND, button, 0);
      }
      Sleep(20);
    }
  }

  std::vector<int> answers_;
  std::vector<std::string> seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(FunctionsWinTest, MessageBoxAnswers) {
  if (!DisplayAvailable()) GTEST_SKIP() << "no display";
  BoxAnswerer answerer({IDYES, IDNO, IDOK, IDCANCEL, IDOK});
  Check({
      {"MessageBox('KyAsk', 'Q1?', 1, 1)", "1"},
      {"MessageBox('KyAsk', 'Q2?', 1, 1)", "0"},
      {"MessageBox('KyAsk', 'Q3', 3, 2)", "1"},
      {"MessageBox('KyAsk', 'Q4', 9, 2)", "0"},
      {"MessageBox('KyAsk', 'Q5', 'x', 'x')", "1"},
  });
  EXPECT_EQ(answerer.Finish(), (std::vector<std::string>{"Q1?", "Q2?", "Q3", "Q4", "Q5"}));
}

}  // namespace
}  // namespace ky
