// The window's icon, the one the desktop entry uses, built in by the build
// as raw pixels (cmake/icon_rgba.py): 0 x 0 when the build had none. Also
// every size the program installs, for the window managers that pick one.
#pragma once

#include <cstdint>

namespace quillon::window {

extern const int kIconWidth;
extern const int kIconHeight;
// kIconWidth * kIconHeight pixels, row by row, 4 bytes each: red, green,
// blue, alpha.
extern const std::uint8_t kIconRgba[];

struct IconImage {
  int width;
  int height;
  const std::uint8_t* rgba;  // as kIconRgba
};
// kIconCount images: the one above first, then the other sizes.
extern const IconImage kIcons[];
extern const int kIconCount;

}  // namespace quillon::window
