// The code page 437 fonts of the machine: 8 x 8 (graphics mode text) and
// 8 x 16 (text screens in a window and in PNG pictures). Each glyph row is one
// byte, bit 7 the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace quillon::pc {

const std::array<std::uint8_t, 256 * 8>& Font8x8();
const std::array<std::uint8_t, 256 * 16>& Font8x16();

}  // namespace quillon::pc
