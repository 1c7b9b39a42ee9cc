// Where the 640 x 400 picture sits in a window and how its pixels are
// scaled there. The picture fills a 4:3 area as on a PC monitor: by default
// the largest 4:3 area of the window, or (integer scaling) 640 x 480 times
// the largest whole number that fits; the rest of the window is black.
//
// An area of 640 x 480 times a whole number is drawn by nearest neighbour,
// each picture pixel a block of window pixels. Any other size is drawn
// sharp, one axis at a time: enlarged, each picture pixel is a solid block
// of its share of the window and only the window pixel on each edge of it
// mixes the two colours it covers (a whole-number enlargement followed by a
// linear one); shrunk, each window pixel is the mean of the picture pixels
// it covers, each by the part of it that it covers, so that a line one
// pixel thick (a glyph's stroke, a hyphen, the cursor's underline, a frame)
// becomes a fainter line and never drops out. Both are the same rule: the
// area of each picture pixel under the window pixel.
#pragma once

#include <cstdint>

#include "frontends/common/picture.hpp"

namespace quillon::window {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

enum class Scaling {
  kFit,      // the largest 4:3 area
  kInteger,  // the largest whole multiple of 640 x 480 (the largest 4:3 area below that)
};

// The picture's area in a window of out_w x out_h pixels.
Rect PictureRect(int out_w, int out_h, Scaling scaling = Scaling::kFit);

// The source pixel shown at offset d of a destination span of size dst
// showing src source pixels, by nearest neighbour.
inline int SourceOf(int d, int dst, int src) {
  return static_cast<int>(static_cast<std::int64_t>(d) * src / dst);
}

// Draws the part of picture inside the source rectangle src (picture
// pixels) into the 32-bit XRGB buffer pixels (pitch in bytes) where the
// picture occupies area; returns the destination rectangle it wrote, which
// holds every window pixel that src can change.
Rect ScaleRegion(const frontends::Image& picture, Rect src, Rect area, std::uint32_t* pixels,
                 int pitch);

}  // namespace quillon::window
