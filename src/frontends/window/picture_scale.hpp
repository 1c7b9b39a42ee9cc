// Where the 640 x 400 picture sits in a window and how its pixels are
// scaled there. The picture fills a 4:3 area as on a PC monitor: 640 x 480
// times a whole number where that fits, the largest 4:3 area otherwise;
// the rest of the window is black. Pixels are scaled by nearest neighbour,
// so a screenshot of the window can be checked against a scaled PNG.
#pragma once

#include <cstdint>

#include "frontends/common/picture.hpp"

namespace quillon::window {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The picture's area in a window of out_w x out_h pixels.
Rect PictureRect(int out_w, int out_h);

// The source pixel shown at offset d of a destination span of size dst
// showing src source pixels.
inline int SourceOf(int d, int dst, int src) {
  return static_cast<int>(static_cast<std::int64_t>(d) * src / dst);
}

// Draws the part of picture inside the source rectangle src (picture
// pixels) into the 32-bit XRGB buffer pixels (pitch in bytes) where the
// picture occupies area; returns the destination rectangle it wrote.
Rect ScaleRegion(const frontends::Image& picture, Rect src, Rect area, std::uint32_t* pixels,
                 int pitch);

// The whole picture scaled to w x h, as RGB bytes.
frontends::Image ScaleImage(const frontends::Image& picture, int w, int h);

}  // namespace quillon::window
