// Where the preparation windows go on the desktop's work area.
#pragma once

namespace ky {

struct TArea {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

struct TPlace {
  int X = 0, Y = 0;
  bool operator==(const TPlace&) const = default;
};

// Centred on the area; the halvings round towards zero, so a window larger than the area gets
// a negative offset.
TPlace CentredIn(const TArea& area, int width, int height);

// The window's bottom-right corner margin pixels inside the area's bottom-right corner.
TPlace InBottomRightCorner(const TArea& area, int width, int height, int margin);

// Moved back onto the screen where the window sticks out: past the right or bottom edge it is
// moved left or up, then past the left or top edge it is moved right or down (so a window larger
// than the screen keeps its top-left corner on the screen).
TPlace KeptOnScreen(TPlace place, int width, int height, const TArea& screen);

}  // namespace ky
