// Path lists of environment variables and the start-up batch file of Windows 95/98/Me, as tables.
#include "install/pathlist.h"

#include <gtest/gtest.h>

#include <map>

namespace ky::test {
namespace {

// Short names as a file system would give them.
std::string ShortName(const std::string& p) {
  // The lookup respects letter case, so each spelling needs its own entry. A path without one,
  // such as C:\PROGRA~1\Tool, comes back unchanged and so equals the short form of its long
  // spelling.
  static const std::map<std::string, std::string> names = {
      {"C:\\Program Files\\Tool", "C:\\PROGRA~1\\Tool"},
      {"c:\\program files\\tool", "C:\\PROGRA~1\\Tool"},
      {"C:\\Long Name", "C:\\LONGNA~1"},
  };
  auto it = names.find(p);
  return it == names.end() ? p : it->second;
}

// Pieces count as equal when their short names match, and the first spelling stays. Program
// Files\Tool and PROGRA~1\Tool both shorten to the second, so whichever comes first is kept,
// unless shortForm asks for the short names themselves.
TEST(PathList, Normalized) {
  const struct {
    const char* list;
    bool shortForm;
    const char* result;
  } cases[] = {
      {"", false, ""},
      {";;", false, ""},
      {"C:\\A", false, "C:\\A"},
      {" C:\\A ; ;C:\\B;", false, "C:\\A;C:\\B"},                      // trimmed, empty pieces dropped
      {"C:\\A;c:\\a;C:\\B;C:\\A", false, "C:\\A;C:\\B"},               // letter case ignored
      {"C:\\Program Files\\Tool;C:\\PROGRA~1\\Tool", false, "C:\\Program Files\\Tool"},  // short duplicate
      {"C:\\PROGRA~1\\Tool;C:\\Program Files\\Tool", false, "C:\\PROGRA~1\\Tool"},
      {"C:\\Long Name;C:\\B", true, "C:\\LONGNA~1;C:\\B"},             // the short forms kept (Windows 9x)
      {"%SystemRoot%;%SYSTEMROOT%", false, "%SystemRoot%"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizePathList(c.list, c.shortForm, ShortName), c.result) << c.list;
}

TEST(PathList, ALongListIsKeptWhole) {
  std::string list, expected;
  for (int i = 0; i < 400; ++i) {
    const std::string piece = "C:\\Folder number " + std::to_string(i);
    list += piece + ";" + piece + ";";
    expected += (i ? ";" : "") + piece;
  }
  // The expected text is 8289 characters long: 400 prefixes of 17, 1090 digits and 399 semicolons.
  // The check makes sure the test really goes past 4096.
  ASSERT_GT(expected.size(), 4096u);
  EXPECT_EQ(NormalizePathList(list, false, ShortName), expected);
}

// The result is the new part alone, not the joined list: C:\A;C:\B with c:\b;C:\C gives C:\C.
// Duplicates inside the added value collapse too, as in the first row.
TEST(PathList, OnlyThePiecesTheListDoesNotHaveAreAdded) {
  const struct {
    const char* old;
    const char* value;
    const char* added;
  } cases[] = {
      {"", "C:\\A;;c:\\a", "C:\\A"},
      {"C:\\A;C:\\B", "c:\\b;C:\\C", "C:\\C"},
      {"C:\\A;C:\\B", "C:\\B;C:\\A", ""},                              // nothing new: nothing to take out later
      {"C:\\PROGRA~1\\Tool", "C:\\Program Files\\Tool;C:\\D", "C:\\D"},
      {"C:\\X;;C:\\X", "C:\\Y", "C:\\Y"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddedPathPieces(c.old, c.value, false, ShortName), c.added) << c.value;
}

// An existing SET line is replaced where it stands, whatever its letter case or spacing, and an
// unknown name is appended at the end. The name must match whole, so SET KYVARX and SETKYVAR are
// left alone. An empty value removes the line.
TEST(PathList, BatchFileRewrite) {
  const struct {
    const char* old;
    const char* name;
    const char* value;
    const char* result;
  } cases[] = {
      {"", "KYVAR", "1", "SET KYVAR=1\r\n"},
      {"", "KYVAR", "", ""},
      {"@ECHO OFF\r\nSET PATH=C:\\DOS\r\n", "KYVAR", "x y", "@ECHO OFF\r\nSET PATH=C:\\DOS\r\nSET KYVAR=x y\r\n"},
      {"@ECHO OFF\r\n  set kyvar = old\r\nREM end\r\n", "KYVAR", "new", "@ECHO OFF\r\nSET KYVAR=new\r\nREM end\r\n"},
      {"SET KYVAR=old\nSET OTHER=1\n", "kyvar", "", "SET OTHER=1\r\n"},   // removed; LF lines end in CR LF
      {"SET KYVARX=1\r\nSETKYVAR=2\r\nSET\r\n", "KYVAR", "3", "SET KYVARX=1\r\nSETKYVAR=2\r\nSET\r\nSET KYVAR=3\r\n"},
      {"REM no final line end", "A", "1", "REM no final line end\r\nSET A=1\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(RewriteBatchEnvironment(c.old, c.name, c.value), c.result) << c.old;
}

}  // namespace
}  // namespace ky::test
