// Variables, comma lists held by a variable and line lists.
#include "functions_fixture.h"

namespace ky {
namespace {

using test::EvalCase;

// Each test gets a new fixture and so a new database; variables do not carry over between tests.
class ListFunctionsTest : public test::FunctionsFixture {};

TEST_F(ListFunctionsTest, ReadingLineLists) {
  // A CR ends a line and an LF is dropped, so 'a\nb' is the single line "ab" and 'a\r\rb' has an
  // empty line in the middle. An ending after the last line adds no further line. Indexes start at
  // 0, and one outside the list gives an empty string. The last argument of FindListStr set to 1
  // ignores case.
  Check({
      {"GetListCount('')", "0"},
      {"GetListCount('a\r\nb')", "2"},
      {"GetListCount('a\r\nb\r\n')", "2"},
      {"GetListCount('\r')", "1"},
      {"GetListCount('\r\n\r\n')", "2"},
      {"GetListCount('a\n\nb')", "1"},
      {"GetListStr('a\r\nb', 1)", "b"},
      {"GetListStr('a\nb', 0)", "ab"},
      {"GetListStr('a\r\rb', 1)", ""},
      {"GetListStr('a\r\rb', 2)", "b"},
      {"GetListStr('a\r\nb', 5)", ""},
      {"GetListStr('a\r\nb', -1)", ""},
      {"GetListStr('a\r\nb', 'x')", "a"},
      {"FindListStr('a\r\nB\r\nb', 'b', 0)", "2"},
      {"FindListStr('a\r\nB\r\nb', 'b', 1)", "1"},
      {"FindListStr('a\r\nb', 'z', 1)", "-1"},
      {"FindListStr('a\r\n\r\nb', '', 0)", "1"},
      {"FindListStr('', '', 0)", "-1"},
  });
}

// The changing functions work on the variable L; each case starts from `before`.
struct ChangeCase {
  std::string before;
  const char* expression;
  std::string after;
  // Stays empty for the list functions, which return nothing; SetVar returns the value it stored.
  std::string result = "";
};

TEST_F(ListFunctionsTest, ChangingVariables) {
  // AddListStr appends to the raw text, so "a" without a line ending becomes "ax". The other line
  // functions rewrite the list with CRLF after each line, even when the index is out of range.
  // Inserting at the line count adds nothing. Include and Exclude ignore case and trim the whole
  // value but not the items: in "a, b" the item " b" does not match 'b', so another is added.
  const std::vector<ChangeCase> cases = {
      {"a", "AddListStr('L', 'x')", "ax\r\n"},
      {"", "AddListStr('L', 'x')", "x\r\n"},
      {"a\r\n", "AddListStr('L', 'x')", "a\r\nx\r\n"},
      {"a\r\nb", "SetListStr('L', 1, 'x')", "a\r\nx\r\n"},
      {"a\nb", "SetListStr('L', 0, 'x')", "x\r\n"},
      {"a\r\nb", "SetListStr('L', 2, 'x')", "a\r\nb\r\n"},
      {"", "InsertListStr('L', 0, 'x')", ""},
      {"a\r\nb", "InsertListStr('L', 1, 'x')", "a\r\nx\r\nb\r\n"},
      {"a\r\nb", "InsertListStr('L', 0, 'x')", "x\r\na\r\nb\r\n"},
      {"a\r\nb", "InsertListStr('L', 2, 'x')", "a\r\nb\r\n"},
      {"a\r\nb", "DeleteListStr('L', 0)", "b\r\n"},
      {"a\r\nb", "DeleteListStr('L', -1)", "a\r\nb\r\n"},
      {"\r", "DeleteListStr('L', 0)", ""},
      {"a,b", "Include('L', 'B')", "a,b"},
      {" a,b ", "Include('L', 'B')", " a,b "},
      {" a,b ", "Include('L', 'c')", "a,b,c"},
      {"", "Include('L', 'x')", "x"},
      {"a, b", "Include('L', 'b')", "a, b,b"},
      {"a,b,A", "Exclude('L', 'A')", "b"},
      {" a,,b ", "Exclude('L', 'z')", "a,,b"},
      {"a,,b", "Exclude('L', '')", "a,b"},
      {"x", "Exclude('L', 'X')", ""},
      {"old", "SetVar('L', 'new')", "new", "new"},
  };
  for (const ChangeCase& c : cases) {
    // Resetting L keeps the cases independent of their order.
    SetVar("L", c.before);
    EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
    EXPECT_EQ(Var("L"), c.after) << c.expression << " on \"" << c.before << "\"";
  }
}

TEST_F(ListFunctionsTest, VariablesAndSubstitution) {
  SetVar("Name", "World");
  SetVar("Ref", "%Name%!");
  // GetVar substitutes references inside the value. With 1 as its last argument ParseText empties
  // unresolved references, but #1+2# stays uncalculated either way.
  Check({
      {"GetVar('Name')", "World"},
      {"GetVar('Ref')", "World!"},
      {"GetVar('Missing')", ""},
      {"GetVar('')", ""},
      {"SetVar('Made', 'here') & GetVar('made')", "herehere"},
      {"ParseText('Hello %Name%, %Missing%', 0)", "Hello World, %Missing%"},
      {"ParseText('Hello %Name%, %Missing%', 1)", "Hello World, "},
      {"ParseText('#1+2# [No.Key]', 1)", "#1+2# "},
  });
}

// The variables a package context names are the package's first, then the main database's.
TEST_F(ListFunctionsTest, PackageContext) {
  // Own exists in both places and Shared only in the main database, so the reads show both the
  // precedence and the fallback.
  Load(R"(<kyproject><variables><var name="Shared" value="main"/><var name="Own" value="main"/></variables>
    <packages><package id="p"><variables><var name="Own" value="package"/></variables></package></packages>
  </kyproject>)");
  TkyPackage* package = db->Packages->Item(0);
  EXPECT_EQ(Eval("GetVar('Own') & '/' & GetVar('Shared')", package), "package/main");
  // The change goes to the variable the package itself holds; main's Own must stay as it was.
  EXPECT_EQ(Eval("AddListStr('Own', 'x')", package), "");
  EXPECT_EQ(GetVariable(package, "Own", ""), "packagex\r\n");
  EXPECT_EQ(Var("Own"), "main");
}

}  // namespace
}  // namespace ky
