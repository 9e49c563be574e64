// The package container: trailer search, size test, runtime length, extra variables and the
// free-space decision of the preparation.
#include <gtest/gtest.h>

#include "package/container.h"
#include "package/test_files.h"

namespace ky {
namespace {

using test::TTempDir;

// runtime + cabinet stand-in + trailer + extra, with ContainerSize as written.
std::string MakePackage(size_t runtime, size_t body, const std::string& extra, uint32_t runtimeField,
                        int32_t flags = 5) {
  std::string bytes = test::SampleData(runtime + body, 7);
  TPackageTrailer t;
  t.RuntimeSize = runtimeField;
  // ContainerSize covers the runtime, the body and the trailer itself but not the extra text: a
  // body of 5000 bytes gives 5000 + 34 = 5034, whatever is appended afterwards.
  t.ContainerSize = uint32_t(bytes.size() + kTrailerSize);
  t.Flags = flags;
  t.PresetupSize = 123456789012LL;
  t.DataSize = 42;
  return bytes + EncodeTrailer(t) + extra;
}

TEST(Container, TrailerLayout) {
  // The fields carry distinct byte patterns or negative values, so swapped fields, a wrong byte
  // order or a lost sign show up after decoding. The layout is 4 + 4 + 4 + 8 + 8 = 28 bytes
  // followed by the six marker characters, 34 in all.
  TPackageTrailer t{0x01020304, 0x0A0B0C0D, -2, 0x1122334455667788LL, -5};
  std::string raw = EncodeTrailer(t);
  ASSERT_EQ(raw.size(), kTrailerSize);
  EXPECT_EQ(raw.substr(28), "KYPEND");
  EXPECT_EQ(uint8_t(raw[0]), 0x04);   // little-endian
  EXPECT_EQ(uint8_t(raw[12]), 0x88);  // PresetupSize at offset 12
  TPackageTrailer back = DecodeTrailer(reinterpret_cast<const uint8_t*>(raw.data()));
  EXPECT_EQ(back.RuntimeSize, t.RuntimeSize);
  EXPECT_EQ(back.ContainerSize, t.ContainerSize);
  EXPECT_EQ(back.Flags, t.Flags);
  EXPECT_EQ(back.PresetupSize, t.PresetupSize);
  EXPECT_EQ(back.DataSize, t.DataSize);
}

TEST(Container, MarkerSearchTakesTheLastOne) {
  EXPECT_EQ(FindTrailerMarker("KYPEND..KYPEND"), 8u);
  EXPECT_EQ(FindTrailerMarker("KYPEN"), std::string_view::npos);
  EXPECT_EQ(FindTrailerMarker("xKYPEND"), 1u);
}

// The bytes are made by a function called inside the test, so the parameter list holds recipes and
// not whole packages. The fields extra and runtimeLength count only for status Ok; the failing
// rows fill them with zeros.
struct TCase {
  const char* name;
  std::function<std::string()> make;
  bool main;
  TContainerStatus status;
  uint64_t extra;
  int64_t runtimeLength;  // -1: the whole file
};

class ContainerRead : public ::testing::TestWithParam<TCase> {};

TEST_P(ContainerRead, Cases) {
  const TCase& c = GetParam();
  TTempDir dir;
  std::string bytes = c.make();
  test::WriteBytes(dir / "p.kyp", bytes);
  TContainerInfo info = ReadContainer(StdFileLayer(), dir / "p.kyp", c.main);
  EXPECT_EQ(int(info.Status), int(c.status));
  // A refused container ends the test here, so nothing is assumed about the other fields of its
  // result.
  if (c.status != TContainerStatus::Ok) return;
  EXPECT_EQ(info.Extra, c.extra);
  EXPECT_EQ(info.Trailer.Flags, 5);
  EXPECT_EQ(info.Trailer.PresetupSize, 123456789012LL);
  EXPECT_EQ(info.ExtraText, bytes.substr(bytes.size() - c.extra));
  EXPECT_EQ(int64_t(info.RuntimeLength), c.runtimeLength < 0 ? int64_t(bytes.size()) : c.runtimeLength);
}

const std::string kVars = [] {
  // The text must be exactly 100 bytes, because the rows that use it and succeed expect an Extra
  // of 100. The padding fills it up to 88 and the closing tag adds the last 12.
  std::string v = "<variables><var name=\"Edition\" value=\"Pro\"/>";
  v += std::string(100 - v.size() - 12, ' ');
  return v + "</variables>";
}();

// The marker must lie within the last 65536 bytes: 6 marker bytes plus 65530 extra bytes just fit,
// one more extra byte does not. The truncated file ends at byte 5024, before its marker would
// start at 5028. With 50 bytes missing the marker survives, but the trailer ends at 4984 while
// ContainerSize still says 5034. A runtime field of 0 in a main package yields the whole file,
// 5134 bytes.
INSTANTIATE_TEST_SUITE_P(
    Package, ContainerRead,
    ::testing::Values(
        TCase{"plain", [] { return MakePackage(0, 5000, "", 0); }, false, TContainerStatus::Ok, 0, 0},
        TCase{"main", [] { return MakePackage(3000, 5000, "", 3000); }, true, TContainerStatus::Ok, 0, 3000},
        TCase{"variables100", [] { return MakePackage(0, 5000, kVars, 0); }, false, TContainerStatus::Ok, 100, 0},
        TCase{"runtime0MainIsWholeFile", [] { return MakePackage(0, 5000, kVars, 0); }, true,
              TContainerStatus::Ok, 100, -1},
        TCase{"markerTooFarFromEnd", [] { return MakePackage(0, 5000, std::string(65536 - 5, 'x'), 0); },
              false, TContainerStatus::Invalid, 0, 0},
        TCase{"markerJustInWindow", [] { return MakePackage(0, 5000, std::string(65536 - 6, 'x'), 0); },
              false, TContainerStatus::Ok, 65530, 0},
        TCase{"flippedSizeByte",
              [] {
                std::string b = MakePackage(0, 5000, "", 0);
                // Flipping the lowest bit turns 5034 into 5035, one more than the position where
                // the trailer ends, so even a difference of one byte must be refused.
                b[b.size() - kTrailerSize + 4] ^= 0x01;  // ContainerSize
                return b;
              },
              false, TContainerStatus::Invalid, 0, 0},
        TCase{"truncated", [] { return MakePackage(0, 5000, "", 0).substr(0, 5000 + kTrailerSize - 10); },
              false, TContainerStatus::Invalid, 0, 0},
        TCase{"bytesMissingBeforeTrailer", [] { return MakePackage(0, 5000, kVars, 0).erase(100, 50); }, false,
              TContainerStatus::Invalid, 0, 0},
        TCase{"noMarker", [] { return test::SampleData(70000, 3); }, false, TContainerStatus::Invalid, 0, 0},
        TCase{"markerOnlyTooShort", [] { return std::string("xxKYPEND"); }, false, TContainerStatus::Invalid,
              0, 0},
        TCase{"empty", [] { return std::string(); }, false, TContainerStatus::Invalid, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Container, MissingFileCannotBeOpened) {
  TTempDir dir;
  EXPECT_EQ(int(ReadContainer(StdFileLayer(), dir / "none.kyp", false).Status), int(TContainerStatus::CannotOpen));
}

TEST(Container, FreeSpaceIsComparedWithRoundedKilobytes) {
  struct {
    uint64_t freeKB;
    int64_t bytes;
    bool ok;
  } cases[] = {
      {100, 100 * 1024, true},       // equal passes
      {99, 100 * 1024, false},       // one kilobyte less fails
      {2, 1536, true},               // 1.5 KB rounds to 2
      {1, 1536, false},
      {1, 1535, true},               // 1.499 KB rounds to 1
      {0, 511, true},
      {0, 0, true},
  };
  // The need is rounded to the nearest kilobyte before the comparison, so up to half a kilobyte
  // may be missing: 511 bytes count as 0 and pass with nothing free.
  for (auto& c : cases) EXPECT_EQ(EnoughFreeSpace(c.freeKB, c.bytes), c.ok) << c.freeKB << " KB / " << c.bytes;
}

// pfQuiet is contained in 6 but not in 3, so it needs the bit of value 4, which 3 lacks.
TEST(Container, FlagsCountWhenAllBitsAreSet) {
  EXPECT_TRUE(HasPackageFlag(7, pfScrambled));
  EXPECT_TRUE(HasPackageFlag(6, pfQuiet));
  EXPECT_FALSE(HasPackageFlag(3, pfQuiet));
}

}  // namespace
}  // namespace ky
