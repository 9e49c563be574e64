// Region files, the splash trailer and the placement of the preparation windows.
#include <gtest/gtest.h>

#include <climits>

#include "ui/placement.h"
#include "ui/rgndata.h"
#include "ui/splashtrailer.h"

namespace ky {
namespace {

// Builds the four bytes by shifting, lowest first, so the expected data depends on neither the
// encoder under test nor the byte order of the machine.
std::string Le32(uint32_t v) {
  std::string b;
  for (int i = 0; i < 4; ++i) b.push_back(char(uint8_t(v >> (8 * i))));
  return b;
}

// Header fields as given, then the raw rectangle bytes.
std::string RegionBytes(uint32_t headerSize, uint32_t type, uint32_t count, const std::string& rects) {
  // The fourth field is the true length of the rectangle bytes, so a row can make the count
  // disagree with it. The 16 zero bytes after it fill the place of the bounds.
  std::string b = Le32(headerSize) + Le32(type) + Le32(count) + Le32(uint32_t(rects.size()));
  for (int i = 0; i < 4; ++i) b += Le32(0);
  return b + rects;
}

// The bounds enclose all rectangles: left -5 and right 70 come from the second, bottom 32 from the
// third. The second rectangle starts at byte 32 + 16 = 48, where its negative left edge is
// checked.
TEST(RegionData, RoundTripsTheRectanglesInWindowCoordinates) {
  const std::vector<TRegionRect> rects = {{0, 0, 64, 10}, {-5, 10, 70, 20}, {8, 20, 56, 32}};
  const std::string bytes = EncodeRegionData(rects);
  ASSERT_EQ(bytes.size(), 32u + 3 * 16);
  TRegionData d;
  ASSERT_TRUE(ParseRegionData(bytes, d));
  EXPECT_EQ(d.HeaderSize, 32u);
  EXPECT_EQ(d.Type, 1u);
  EXPECT_EQ(d.Count, 3u);
  EXPECT_EQ(d.RectBufferSize, 48u);
  EXPECT_EQ(d.Bounds, (TRegionRect{-5, 0, 70, 32}));
  EXPECT_EQ(d.Rects, rects);
  // Little-endian fields, signed coordinates.
  EXPECT_EQ(bytes.substr(48, 4), Le32(uint32_t(-5)));
}

// The wrapping count 0x10000001 times 16 is 0x100000010, which leaves 16 in 32 bits. That equals
// the length of the one rectangle present, so a 32-bit size check would let it through.
TEST(RegionData, RefusesDataTheRegionFunctionsWouldMisread) {
  const std::string oneRect = Le32(1) + Le32(2) + Le32(30) + Le32(40);
  struct {
    const char* what;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"one rectangle", RegionBytes(32, 1, 1, oneRect), true},
      {"no rectangles", RegionBytes(32, 1, 0, ""), true},
      {"bytes after the rectangles", RegionBytes(32, 1, 1, oneRect + "xyz"), true},
      {"a longer header", RegionBytes(36, 1, 1, Le32(0) + oneRect), false},
      {"empty", "", false},
      {"short header", RegionBytes(32, 1, 0, "").substr(0, 31), false},
      {"header size below 32", RegionBytes(16, 1, 0, ""), false},
      {"not rectangles", RegionBytes(32, 2, 1, oneRect), false},
      {"more rectangles than bytes", RegionBytes(32, 1, 2, oneRect), false},
      {"a truncated rectangle", RegionBytes(32, 1, 1, oneRect.substr(0, 15)), false},
      {"a count that wraps when multiplied by 16", RegionBytes(32, 1, 0x10000001, oneRect), false},
  };
  for (const auto& c : cases) {
    TRegionData d;
    EXPECT_EQ(ParseRegionData(c.bytes, d), c.valid) << c.what;
    // The row without rectangles is valid too, but its list has no last element to look at.
    if (c.valid && d.Count) {
      EXPECT_EQ(d.Rects.back(), (TRegionRect{1, 2, 30, 40})) << c.what;
    }
  }
}

TEST(SplashTrailer, TheLastEightBytesOfTheFile) {
  // Bytes in front of the trailer show that decoding counts from the end of the file.
  const std::string bitmap = "BM" + std::string(60, 'x');
  TSplashTrailer t = DecodeSplashTrailer(bitmap + EncodeSplashTrailer({3, 50}));
  EXPECT_EQ(t.Seconds, 3);
  EXPECT_EQ(t.Opacity, 50);
  EXPECT_EQ(SplashDurationMs(t), 3000);
  EXPECT_EQ(EncodeSplashTrailer({3, 50}), Le32(3) + Le32(50));
  // Decoding returns the values as stored, negative or above 100; limiting them is left to the
  // functions that use them.
  t = DecodeSplashTrailer(Le32(uint32_t(-2)) + Le32(150));
  EXPECT_EQ(t.Seconds, -2);
  EXPECT_EQ(t.Opacity, 150);
  // Too short for a trailer: no wait, opaque.
  t = DecodeSplashTrailer("1234567");
  EXPECT_EQ(t.Seconds, 0);
  EXPECT_EQ(t.Opacity, 100);
  // The display time does not overflow 32 bits.
  EXPECT_EQ(SplashDurationMs({INT_MAX, 100}), int64_t(INT_MAX) * 1000);
}

TEST(SplashTrailer, OpacityBecomesAConstantAlpha) {
  struct {
    int32_t opacity;
    int alpha;
  } cases[] = {{0, 0}, {1, 3}, {50, 128}, {99, 252}, {100, -1}, {150, -1}, {-7, 0}, {INT_MIN, 0}, {INT_MAX, -1}};
  for (auto c : cases) EXPECT_EQ(SplashAlpha(c.opacity), c.alpha) << c.opacity;
}

// The time is over once the elapsed ticks reach the duration: 999 of 1000 is not enough. A current
// tick below the start tick ends it at once, whatever time is left.
TEST(SplashTrailer, TheDisplayTimeRunsOutOrTheCounterWraps) {
  struct {
    uint32_t now, shownAt;
    int64_t duration;
    bool over;
  } cases[] = {
      {1000, 1000, 0, true},      {1999, 1000, 1000, false}, {2000, 1000, 1000, true},
      {500, 1000, 1000, true},    // the counter wrapped
      {1000, 1000, -3000, true},  // a negative display time does not hold the splash
      {0xFFFFFFFFu, 0, int64_t(0xFFFFFFFFu), true}, {0xFFFFFFFEu, 0, int64_t(0xFFFFFFFFu), false},
  };
  for (auto c : cases) EXPECT_EQ(SplashTimeOver(c.now, c.shownAt, c.duration), c.over) << c.now << " " << c.shownAt;
}

TEST(Placement, CentredCornerAndBackOntoTheScreen) {
  const TArea work{0, 0, 1024, 738};  // a task bar of 30 pixels at the bottom
  // (1024 - 64) / 2 = 480 and (738 - 32) / 2 = 353. The odd sizes in the next line round down.
  EXPECT_EQ(CentredIn(work, 64, 32), (TPlace{480, 353}));
  EXPECT_EQ(CentredIn(work, 65, 33), (TPlace{479, 352}));
  // The area's own origin is added: 100 + (200 - 50) / 2 = 175 and 50 + (100 - 20) / 2 = 90.
  EXPECT_EQ(CentredIn(TArea{100, 50, 300, 150}, 50, 20), (TPlace{175, 90}));
  // Larger than the work area: a negative offset, halved towards zero.
  EXPECT_EQ(CentredIn(work, 1029, 743), (TPlace{-2, -2}));
  // The margin of 20 applies to both edges: 1024 - 300 - 20 = 704 and 738 - 100 - 20 = 618.
  EXPECT_EQ(InBottomRightCorner(work, 300, 100, 20), (TPlace{704, 618}));
  EXPECT_EQ(InBottomRightCorner(TArea{40, 0, 1024, 768}, 300, 100, 20), (TPlace{704, 648}));

  const TArea screen{0, 0, 1024, 768};
  EXPECT_EQ(KeptOnScreen({100, 100}, 300, 100, screen), (TPlace{100, 100}));
  // Pulled back until the far edges touch the screen: 1024 - 300 = 724 and 768 - 100 = 668.
  EXPECT_EQ(KeptOnScreen({900, 700}, 300, 100, screen), (TPlace{724, 668}));
  EXPECT_EQ(KeptOnScreen({-10, -20}, 300, 100, screen), (TPlace{0, 0}));
  EXPECT_EQ(KeptOnScreen({-2, -2}, 1029, 743, screen), (TPlace{0, 0})) << "wider than the screen: left edge wins";
}

}  // namespace
}  // namespace ky
