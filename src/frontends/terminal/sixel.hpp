// Sixel images: pictures as the terminal's graphics layer takes them, in
// bands six pixels high, each colour of a band one run of sixel characters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillon::terminal {

// What to do at each pixel of an image.
inline constexpr std::uint8_t kSixelKeep = 0;  // leave what the terminal shows there
// Values from 1 paint the colour palette[value - 1].

// One sixel image of width x height pixels (paint: one value a pixel, row by
// row), drawn by the terminal at the cursor, its top left corner at the
// cursor cell's. Pixels to keep are sent as background, which the image
// leaves transparent; only the colours used are defined.
std::string EncodeSixel(int width, int height, std::span<const std::uint8_t> paint,
                        std::span<const std::uint32_t> palette);

}  // namespace quillon::terminal
