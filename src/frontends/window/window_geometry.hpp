// Where things are in the window, worked out without SDL: the window's
// pixels against the coordinates SDL reports the pointer in, the pointer
// against the mouse driver's position, the size the window opens at, and
// when the desktop's pointer is hidden for the driver's.
#pragma once

#include <optional>

#include "frontends/window/picture_scale.hpp"

namespace quillon::window {

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

// SDL reports the pointer in window coordinates ("points"), which differ
// from the window's pixels on a scaled display. A window of no size in
// points leaves p as it is.
Point PointsToPixels(Point p, Size points, Size pixels);
// Back: the point of window pixel p; none for a window of no size in pixels.
std::optional<Point> PixelsToPoints(Point p, Size points, Size pixels);

// The mouse driver's position under window pixel p, where the picture fills
// area: the driver unit whose middle is nearest, a pixel outside the picture
// taken to its nearest edge. None while the picture has no area.
std::optional<Point> DriverPositionAt(Point p, Rect area);
// The window pixel that shows the driver's position (the middle of the
// unit's span).
Point PixelOfDriver(Point driver, Rect area);

// The multiple of 640 x 480 the window opens at: the largest that fits the
// desktop's usable area (when it is known) with room for the window's
// frame, up to the one asked (1 to 9), or with 0 up to 3; never below 1.
int OpeningScale(int asked, std::optional<Size> usable);

// Where a window of size pixels along an axis opens: centred on the display
// (none: where SDL centres it) while that keeps it inside the usable area,
// else centred in the usable area, its start never before the area's.
std::optional<int> OpeningPlace(int size, int usable_origin, int usable_size, int display_origin,
                                int display_size);

// Whether the desktop's pointer is hidden: while the driver shows its own
// cursor and the pointer is over the picture.
bool HidesDesktopPointer(bool driver_cursor_shown, bool pointer_inside, Rect area, Point pixel);

}  // namespace quillon::window
