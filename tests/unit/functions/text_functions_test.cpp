// Strings, versions, dates, rounding and path texts.
#include "functions_fixture.h"

namespace ky {
namespace {

using test::EvalCase;
using test::kWrongCount;

class TextFunctionsTest : public test::FunctionsFixture {};

// Positions count from 1. SubStr treats a start of 0 as 1 without shortening the count, and cuts a
// count that runs past the end. FindSubStr answers with the position in the whole text, so the
// second hello is at 7 even when the search starts at 2. The \xE9 bytes count as one character
// each. ReplaceStr continues behind the text it inserted, which is why aaa with a replaced by aa
// ends at six letters; its last argument set to 1 ignores case.
TEST_F(TextFunctionsTest, Strings) {
  Check({
      {"SubStr('abcdef', 0, 2)", "ab"},
      {"SubStr('abcdef', 2, 3)", "bcd"},
      {"SubStr('abcdef', 5, 9)", "ef"},
      {"SubStr('abc', 3, 1)", "c"},
      {"SubStr('abc', 5, 1)", ""},
      {"SubStr('abc', 2, -1)", ""},
      {"SubStr('abc', 'x', 9)", "abc"},
      {"SubStr('abc', 1, 'x')", ""},
      {"SubStr('abc', 1)", kWrongCount},
      {"FindSubStr('Hello hello', 'HELLO', 2)", "7"},
      {"FindSubStr('Hello hello', 'hello', 1)", "1"},
      {"FindSubStr('abcabc', 'c', 'x')", "3"},
      {"FindSubStr('abc', 'C', -5)", "3"},
      {"FindSubStr('abc', 'c', 4)", "0"},
      {"FindSubStr('abc', '', 1)", "0"},
      {"FindSubStr('', 'a', 1)", "0"},
      {"Length('abc')", "3"},
      {"Length('')", "0"},
      {"Length('\xE9t\xE9')", "3"},
      {"CompareText('abc', 'ABD')", "-1"},
      {"CompareText('B', 'a')", "1"},
      {"CompareText('Abc', 'aBC')", "0"},
      {"CompareText('', 'a')", "-1"},
      {"ReplaceStr('aaa', 'a', 'aa', 0)", "aaaaaa"},
      {"ReplaceStr('AbA', 'a', 'x', 1)", "xbx"},
      {"ReplaceStr('AbA', 'a', 'x', 0)", "AbA"},
      {"ReplaceStr('Aba', 'a', 'x', 0)", "Abx"},
      {"ReplaceStr('xAAax', 'aa', '-', 1)", "x-ax"},
      {"ReplaceStr('abab', 'ab', '', 0)", ""},
      {"ReplaceStr('abc', '', 'x', 1)", "abc"},
      {"Iif('1', 'a', 'b')", "a"},
      {"Iif('10', 'a', 'b')", "a"},
      {"Iif('yes', 'a', 'b')", "b"},
      {"Iif(2 > 1, 'a', 'b')", "a"},
  });
}

// Version parts compare as numbers, so 1.10 is above 1.9, and absent or non-numeric parts count as
// 0. Dates are month/day/year with an optional time, whose seconds may be left out. Round takes a
// half to the even neighbour: 2.5 gives 2 and 3.5 gives 4. That decides the limits too:
// -2147483648.5 goes to -2147483648, which fits 32 bits, while 2147483647.5 would become
// 2147483648 and is refused.
TEST_F(TextFunctionsTest, VersionsDatesAndRounding) {
  Check({
      {"CompareVersion('1.2', '1.2.0.0')", "0"},
      {"CompareVersion('1.10', '1.9')", "1"},
      {"CompareVersion('2', '1.99.99.99')", "1"},
      {"CompareVersion('1.2.3', '1.2.4')", "-1"},
      {"CompareVersion('1.2.3.x', '1.2.3')", "0"},
      {"CompareVersion('', '0.0.0.1')", "-1"},
      {"CompareDate('01/02/2024', '1/2/2024')", "0"},
      {"CompareDate('12/31/2023 23:59:59', '01/01/2024')", "-1"},
      {"CompareDate('01/01/2024 12:00:00', '01/01/2024 11:59')", "1"},
      {"CompareDate('02/29/2024', '02/28/2024')", "1"},
      {"CompareDate(' 03/01/2024  08:00:00 ', '03/01/2024 08:00')", "0"},
      // Before 30 December 1899 the times of one day still order as times.
      {"CompareDate('12/29/1899 06:00:00', '12/29/1899 12:00:00')", "-1"},
      {"CompareDate('12/29/1899 23:00:00', '12/30/1899')", "-1"},
      {"CompareDate('13/01/2024', '01/01/2024')", "error: '13/01/2024' is not a valid date and time"},
      {"CompareDate('01/01/2024', '02/29/2023')", "error: '02/29/2023' is not a valid date and time"},
      {"CompareDate('01/01/2024 24:00', '01/01/2024')", "error: '01/01/2024 24:00' is not a valid date and time"},
      {"CompareDate('2024-01-01', '01/01/2024')", "error: '2024-01-01' is not a valid date and time"},
      {"CompareDate('', '01/01/2024')", "error: '' is not a valid date and time"},
      {"Round('2.5')", "2"},
      {"Round('3.5')", "4"},
      {"Round('-1.5')", "-2"},
      {"Round('-2.5')", "-2"},
      {"Round('2.5001')", "3"},
      {"Round('-0.4')", "0"},
      {"Round('abc')", "0"},
      {"Round('1e3')", "1000"},
      {"Round('2147483647.4')", "2147483647"},
      {"Round('-2147483648.5')", "-2147483648"},
      {"Round('2147483647.5')", "error: '2147483647.5' cannot be rounded to a 32-bit integer."},
      {"Round('1e400')", "error: '1e400' cannot be rounded to a 32-bit integer."},
  });
}

// A colon ends the path part just as a backslash does, but it is kept, so C:\file.txt and
// C:file.txt both give C:. NormalPath drops quotes and makes the text end in a backslash, yet
// leaves an empty text empty. RemoveBackslash takes away one backslash at most, so a doubled one
// keeps its first.
TEST_F(TextFunctionsTest, PathTexts) {
  Check({
      {"FilePath('C:\\dir\\file.txt')", "C:\\dir"},
      {"FilePath('C:\\file.txt')", "C:"},
      {"FilePath('C:file.txt')", "C:"},
      {"FilePath('file.txt')", ""},
      {"FileName('C:\\dir\\file.txt')", "file.txt"},
      {"FileName('C:x')", "x"},
      {"FileName('C:\\dir\\')", ""},
      {"NormalPath('\"C:\\a b\"')", "C:\\a b\\"},
      {"NormalPath('C:\\a\\')", "C:\\a\\"},
      {"NormalPath('')", ""},
      {"RemoveBackslash('C:\\a\\')", "C:\\a"},
      {"RemoveBackslash('C:\\a\\\\')", "C:\\a\\"},
      {"RemoveBackslash('C:\\a')", "C:\\a"},
  });
}

}  // namespace
}  // namespace ky
