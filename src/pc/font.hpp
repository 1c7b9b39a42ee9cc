// The code page 437 fonts of the machine: 8 x 8 (graphics mode text) and
// 8 x 16 (text screens in a window and in PNG pictures). Each glyph row is one
// byte, bit 7 the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace quillon::pc {

// A glyph is 8 pixels wide (one byte a row), 8 or 16 rows high.
inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 8;
inline constexpr int kTallGlyphHeight = 16;

const std::array<std::uint8_t, 256 * 8>& Font8x8();
const std::array<std::uint8_t, 256 * 16>& Font8x16();

}  // namespace quillon::pc
