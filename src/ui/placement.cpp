/*
 * Works out window positions by plain arithmetic on edges, without calling the system.
 */
#include "ui/placement.h"

namespace ky {

TPlace CentredIn(const TArea& a, int width, int height) {
  return {a.Left + (a.Width() - width) / 2, a.Top + (a.Height() - height) / 2};
}

TPlace InBottomRightCorner(const TArea& a, int width, int height, int margin) {
  return {a.Right - width - margin, a.Bottom - height - margin};
}

TPlace KeptOnScreen(TPlace p, int width, int height, const TArea& s) {
  if (p.X + width > s.Right) p.X = s.Right - width;
  if (p.Y + height > s.Bottom) p.Y = s.Bottom - height;
  // Centred on 0 to 1024, a 1200 wide window goes from -88 to -176 and ends at 0.
  if (p.X < s.Left) p.X = s.Left;
  if (p.Y < s.Top) p.Y = s.Top;
  return p;
}

}  // namespace ky
