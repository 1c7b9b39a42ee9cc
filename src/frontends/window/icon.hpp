// The window's icon, the one the desktop entry uses, built in by the build
// as raw pixels (cmake/icon_rgba.py): 0 x 0 when the build had none.
#pragma once

#include <cstdint>

namespace quillon::window {

extern const int kIconWidth;
extern const int kIconHeight;
// kIconWidth * kIconHeight pixels, row by row, 4 bytes each: red, green,
// blue, alpha.
extern const std::uint8_t kIconRgba[];

}  // namespace quillon::window
