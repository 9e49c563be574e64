#include "sys/paths.h"

#include <gtest/gtest.h>

namespace ky {
namespace {

TEST(Paths, NormalPathAndRemoveBackslash) {
  const struct {
    const char* in;
    const char* normal;
    const char* removed;
  } cases[] = {
      {"", "", ""},
      {"C:\\a", "C:\\a\\", "C:\\a"},
      {"C:\\a\\", "C:\\a\\", "C:\\a"},
      {"\"C:\\a b\"", "C:\\a b\\", "\"C:\\a b\""},
      {"\"C:\\say \"\"hi\"\"\"", "C:\\say \"hi\"\\", "\"C:\\say \"\"hi\"\"\""},
      {"C:\\a\\\\", "C:\\a\\\\", "C:\\a\\"},  // only one backslash goes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalPath(c.in), c.normal) << c.in;
    EXPECT_EQ(RemoveBackslash(c.in), c.removed) << c.in;
  }
}

}  // namespace
}  // namespace ky
