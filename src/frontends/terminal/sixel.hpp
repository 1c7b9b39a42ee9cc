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
// cursor cell's, at one terminal pixel for each of its own (aspect 1:1).
// Pixels to keep are sent as background, which the image leaves
// transparent; only the colours used are defined. A band without pixels to
// keep is first painted whole in its commonest colour, the others over it,
// which costs less than a run of each colour.
//
// Terminals differ in what an image does to what was there before: xterm
// lays it over, mlterm replaces every cell it touches, transparent pixels
// and all. An image that paints every pixel of whole cells shows the same
// in both.
std::string EncodeSixel(int width, int height, std::span<const std::uint8_t> paint,
                        std::span<const std::uint32_t> palette);

}  // namespace quillon::terminal
