/*
 * Checks the conversions between registry data and its text form: key paths, numbers, hex bytes,
 * multi-strings and plain strings. The table-driven tests run every row through one function and
 * append the input to a failure, so the failing row can be told from the log. The multi-string
 * test also feeds the output of MultiStringData back into MultiStringText, which ties the two
 * directions together.
 */
#include "sys/regtext.h"

#include <gtest/gtest.h>

namespace ky {
namespace {

struct SplitCase {
  const char* path;
  RegRoot root;
  const char* subKey;
};

// A root name counts only as the whole first component, in any case. "HKLMX" and "HKCC" are not
// taken as roots, so those paths stay whole below CurrentUser.
TEST(RegText, SplitRegPath) {
  const SplitCase cases[] = {
      {"HKLM", RegRoot::LocalMachine, ""},
      {"HKLM\\", RegRoot::LocalMachine, ""},
      {"hklm\\software", RegRoot::LocalMachine, "software"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\", RegRoot::LocalMachine, "SOFTWARE"},
      {"HKEY_classes_ROOT\\.txt", RegRoot::ClassesRoot, ".txt"},
      {"HKU\\.DEFAULT", RegRoot::Users, ".DEFAULT"},
      {"HKCU\\Software\\A\\\\", RegRoot::CurrentUser, "Software\\A\\"},  // only one backslash dropped
      {"HKCC\\x", RegRoot::CurrentUser, "HKCC\\x"},
      {"Software\\Vendor", RegRoot::CurrentUser, "Software\\Vendor"},
      {"HKLMX\\a", RegRoot::CurrentUser, "HKLMX\\a"},
      {"", RegRoot::CurrentUser, ""},
  };
  for (const auto& c : cases) {
    // Prefilled so that rows expecting an empty sub key prove the output is overwritten.
    std::string sub = "junk";
    EXPECT_EQ(SplitRegPath(c.path, sub), c.root) << c.path;
    EXPECT_EQ(sub, c.subKey) << c.path;
  }
}

// 77 is the fallback for text that is not wholly a number. Signed and unsigned 32-bit values both
// pass, so "-1" and "4294967295" give the same bits.
TEST(RegText, TextToNumber) {
  const struct {
    const char* text;
    uint32_t expected;
  } cases[] = {
      {"0", 0},
      {"123", 123},
      {"-1", 0xFFFFFFFFu},
      {"2147483647", 2147483647u},
      {"2147483648", 2147483648u},
      {"4294967295", 0xFFFFFFFFu},
      {"$FF", 255},
      {"$ffffffff", 0xFFFFFFFFu},
      {"-2147483648", 0x80000000u},
      {"abc", 77},
      {"", 77},
      {"12a", 77},
      {"1 2", 77},
      {"42949672950", 77},  // the head is out of range
  };
  for (const auto& c : cases) EXPECT_EQ(RegTextToNumber(c.text, 77), c.expected) << c.text;
}

// Two digits make a byte and an odd last digit is dropped: "ABC" gives only AB. Letters outside
// the hex range count as zero digits, so "zz10" gives 00 10.
TEST(RegText, HexText) {
  const struct {
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"0a 1B ff", {0x0A, 0x1B, 0xFF}},
      {"ABC", {0xAB}},
      {"", {}},
      {"zz10", {0x00, 0x10}},
      {"  ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(HexTextToBytes(c.text), c.bytes) << c.text;
  const uint8_t bytes[] = {0x0A, 0x1B, 0xFF, 0x00};
  EXPECT_EQ(BytesToHexText(bytes, 4), "0A1BFF00");
  EXPECT_EQ(BytesToHexText(bytes, 0), "");
}

TEST(RegText, MultiStrings) {
  EXPECT_EQ(SplitTextLines("a\r\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitTextLines("a\rb\nc\r\n"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(SplitTextLines("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SplitTextLines("").empty());

  // The explicit length keeps the embedded zeros, at which a plain literal would end. Each string
  // ends with a zero and one more ends the list.
  EXPECT_EQ(MultiStringData({"a", "b"}), std::string("a\0b\0\0", 5));
  EXPECT_EQ(MultiStringData({}), std::string("\0", 1));
  EXPECT_EQ(MultiStringData({"a", "", "b"}), std::string("a\0\0b\0\0", 6));

  const std::string ab("a\0b\0\0", 5);
  EXPECT_EQ(MultiStringText(ab.data(), ab.size()), "a\r\nb");
  const std::string unterminated("a\0b", 3);
  EXPECT_EQ(MultiStringText(unterminated.data(), unterminated.size()), "a\r\nb");
  const std::string empty("\0", 1);
  EXPECT_EQ(MultiStringText(empty.data(), empty.size()), "");
  EXPECT_EQ(MultiStringText("", 0), "");
  // The data is a 0 0 b 0 0: the double zero in the middle must not end the list early.
  const std::string withEmpty = MultiStringData({"a", "", "b"});
  EXPECT_EQ(MultiStringText(withEmpty.data(), withEmpty.size()), "a\r\n\r\nb");
}

TEST(RegText, StringValue) {
  // One closing zero is dropped when present but is not required.
  EXPECT_EQ(StringValueText("abc\0", 4), "abc");
  EXPECT_EQ(StringValueText("abc", 3), "abc");
  EXPECT_EQ(StringValueText("", 0), "");
}

}  // namespace
}  // namespace ky
