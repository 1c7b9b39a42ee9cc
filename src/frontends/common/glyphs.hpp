// The 8 x 8 font looked up by its pixels: which code page 437 character a
// graphics-mode cell shows, when it shows one. The headless screen text and
// the terminal read graphics screens through this one table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace quillon::frontends {

// The character, as Unicode, whose 8 x 8 glyph equals a cell given as its
// eight pixel rows (bit 7 leftmost); nullopt when no glyph does. Where
// several codes share a glyph the plainest one wins: ASCII, then the upper
// half, then the symbols of the control codes, and code 0 reads as a blank.
// A dark cell is therefore a blank.
std::optional<char32_t> GlyphCharacter(const std::array<std::uint8_t, 8>& rows);

}  // namespace quillon::frontends
