/*
 * Integer arithmetic that links window points, window pixels and the mouse driver's units, and
 * chooses the opening size and place. A pointer event passes from points to pixels to the driver's
 * position; a cursor placed by the program takes the reverse path. Nothing here keeps state or
 * calls SDL.
 */
#include "frontends/window/window_geometry.hpp"

#include <algorithm>
#include <cstdint>

#include "frontends/common/presentation.hpp"
#include "pc/mouse_driver.hpp"

namespace quillon::window {
namespace {

// The driver's range: its units across the 80 columns and down the 25 rows.
constexpr int kDriverWidth = frontends::kScreenCols * pc::kMouseUnitsPerCell;
constexpr int kDriverHeight = frontends::kScreenRows * pc::kMouseUnitsPerCell;
// The largest scale chosen by itself, and the room left for the frame.
constexpr int kLargestOwnScale = 3;
constexpr int kFrameWidth = 32, kFrameHeight = 64;

// Multiplies in 64 bits before dividing, so the product cannot overflow an int.
int Scaled(int v, int to, int from) {
  return static_cast<int>(static_cast<std::int64_t>(v) * to / from);
}

// The source pixel under the middle of destination pixel d.
int SourceAtMiddle(int d, int dst, int src) {
  return static_cast<int>((2 * static_cast<std::int64_t>(d) + 1) * src / (2 * dst));
}
// The destination pixel whose middle shows source pixel s.
int DestinationOf(int s, int dst, int src) {
  // Undoes SourceAtMiddle when dst >= src: with 640 shown on 1280, source 5 gives 11, and 11 gives
  // 5 again.
  return static_cast<int>((2 * static_cast<std::int64_t>(s) + 1) * dst / (2 * src));
}

}  // namespace

Point PointsToPixels(Point p, Size points, Size pixels) {
  if (points.w <= 0 || points.h <= 0) return p;
  return Point{Scaled(p.x, pixels.w, points.w), Scaled(p.y, pixels.h, points.h)};
}

std::optional<Point> PixelsToPoints(Point p, Size points, Size pixels) {
  if (pixels.w <= 0 || pixels.h <= 0) return std::nullopt;
  return Point{Scaled(p.x, points.w, pixels.w), Scaled(p.y, points.h, pixels.h)};
}

std::optional<Point> DriverPositionAt(Point p, Rect area) {
  if (area.w <= 0 || area.h <= 0) return std::nullopt;
  // Off the picture, the nearest edge counts, which keeps the result inside the driver's range.
  const int px = std::clamp(p.x - area.x, 0, area.w - 1);
  const int py = std::clamp(p.y - area.y, 0, area.h - 1);
  return Point{SourceAtMiddle(px, area.w, kDriverWidth), SourceAtMiddle(py, area.h, kDriverHeight)};
}

Point PixelOfDriver(Point driver, Rect area) {
  return Point{area.x + DestinationOf(driver.x, area.w, kDriverWidth),
               area.y + DestinationOf(driver.y, area.h, kDriverHeight)};
}

int OpeningScale(int asked, std::optional<Size> usable) {
  const int largest = asked > 0 ? asked : kLargestOwnScale;
  int scale = 1;
  if (!usable) return asked > 0 ? asked : scale;
  // Scale 1 is never tested, so it is the floor even on a smaller desktop. A usable 1920 x 1040
  // gives 2: 960 <= 976 fits, but 1920 > 1888 stops 3.
  while (scale < largest && 640 * (scale + 1) <= usable->w - kFrameWidth &&
         480 * (scale + 1) <= usable->h - kFrameHeight)
    ++scale;
  return scale;
}

std::optional<int> OpeningPlace(int size, int usable_origin, int usable_size, int display_origin,
                                int display_size) {
  const int centred = display_origin + (display_size - size) / 2;
  if (centred >= usable_origin && centred + size <= usable_origin + usable_size)
    return std::nullopt;
  // An oversized window starts at the usable origin and overhangs the far end only.
  return std::max(usable_origin, usable_origin + (usable_size - size) / 2);
}

bool HidesDesktopPointer(bool driver_cursor_shown, bool pointer_inside, Rect area, Point pixel) {
  return driver_cursor_shown && pointer_inside && area.Contains(pixel.x, pixel.y);
}

}  // namespace quillon::window
