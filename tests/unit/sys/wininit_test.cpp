/*
 * Checks the rename entries for wininit.ini and how they are merged into an existing file's text.
 * Everything works on strings, so no real file is needed.
 */
#include "sys/wininit.h"

#include <gtest/gtest.h>

namespace ky {
namespace {

// The NUL entry comes first because it deletes the old target before the source is renamed to it.
// An empty second argument means only deletion of the first.
TEST(Wininit, Entries) {
  EXPECT_EQ(WininitEntries("C:\\SRC.TMP", "C:\\PROGRA~1\\A.DLL"),
            (std::vector<std::string>{"NUL=C:\\PROGRA~1\\A.DLL", "C:\\PROGRA~1\\A.DLL=C:\\SRC.TMP"}));
  EXPECT_EQ(WininitEntries("C:\\OLD.DLL", ""), (std::vector<std::string>{"NUL=C:\\OLD.DLL"}));
}

// New entries follow those already in the Rename section and go before its closing empty line.
// Copied lines are trimmed and end in CR LF.
TEST(Wininit, Rewrite) {
  const std::vector<std::string> e = {"NUL=C:\\T", "C:\\T=C:\\S"};
  const struct {
    const char* name;
    const char* old;  // null: no old file
    const char* expected;
  } cases[] = {
      {"no old file", nullptr, "[Rename]\r\nNUL=C:\\T\r\nC:\\T=C:\\S\r\n"},
      {"no Rename section", "[Other]\r\n  x=1  \r\n",
       "[Other]\r\nx=1\r\n[Rename]\r\nNUL=C:\\T\r\nC:\\T=C:\\S\r\n"},
      {"Rename as last line", "[other]\nx=1\n[rename]",
       "[other]\r\nx=1\r\n[rename]\r\nNUL=C:\\T\r\nC:\\T=C:\\S\r\n"},
      {"empty line after Rename", "[Rename]\r\nNUL=C:\\X\r\n\r\n[Other]\r\ny=2\r\n",
       "[Rename]\r\nNUL=C:\\X\r\nNUL=C:\\T\r\nC:\\T=C:\\S\r\n\r\n[Other]\r\ny=2\r\n"},
      {"empty lines copied, entries once", "\r\n[RENAME]\r\n\r\n\r\nz=1\r\n",
       "\r\n[RENAME]\r\nNUL=C:\\T\r\nC:\\T=C:\\S\r\n\r\n\r\nz=1\r\n"},
      {"next section without empty line", "[Rename]\r\nNUL=C:\\X\r\n[Other]\r\ny=2",
       "[Rename]\r\nNUL=C:\\X\r\nNUL=C:\\T\r\nC:\\T=C:\\S\r\n[Other]\r\ny=2\r\n"},
      {"Rename section runs to the end", "[Rename]\r\nNUL=C:\\X\r\n",
       "[Rename]\r\nNUL=C:\\X\r\nNUL=C:\\T\r\nC:\\T=C:\\S\r\n"},
  };
  for (const auto& c : cases) {
    std::string old = c.old ? c.old : "";
    // A null pointer, not an empty string, stands for the absent old file.
    EXPECT_EQ(RewriteWininit(c.old ? &old : nullptr, e), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace ky
