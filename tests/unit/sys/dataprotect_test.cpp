/*
 * Round-trips a short text through ProtectForUser and UnprotectForUser, then checks that altered
 * or foreign bytes are refused and leave the output string as it was.
 */
#include <gtest/gtest.h>

#include "sys/dataprotect.h"

namespace ky {
namespace {

TEST(DataProtect, SealedForTheUserAndOpenedAgain) {
  std::string sealed, clear;
  ASSERT_TRUE(ProtectForUser("open sesame", sealed));
  EXPECT_EQ(sealed.find("open sesame"), std::string::npos);
  ASSERT_TRUE(UnprotectForUser(sealed, clear));
  EXPECT_EQ(clear, "open sesame");
}

TEST(DataProtect, AChangedOrForeignBlobDoesNotOpen) {
  std::string sealed;
  ASSERT_TRUE(ProtectForUser("open sesame", sealed));
  std::string clear = "unchanged";
  std::string tampered = sealed;
  // XOR with a non-zero mask guarantees that the last byte differs, whatever value it had.
  tampered[tampered.size() - 1] ^= 0x5A;
  EXPECT_FALSE(UnprotectForUser(tampered, clear));
  EXPECT_FALSE(UnprotectForUser("not a sealed blob", clear));
  EXPECT_EQ(clear, "unchanged");
}

}  // namespace
}  // namespace ky
