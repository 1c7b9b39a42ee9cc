// What each terminal cell shows for the machine's screen: the character and
// the PC attribute, in text mode and in graphics mode.
#pragma once

#include <cstdint>

#include "frontends/common/presentation.hpp"
#include "frontends/common/terminal_options.hpp"
#include "pc/video.hpp"

namespace quillon::terminal {

// How graphics cells that are no font character are drawn.
enum class GraphicsStyle {
  kBraille,  // 2 x 4 dots, one for each 4 x 2 pixel block
  kBlocks,   // quadrant and half blocks, for consoles whose fonts lack braille
  kShading,  // ASCII characters by how many pixels are lit, for 7-bit output
};

using frontends::Charset;

// How a character goes out where only 7-bit output is allowed: a plain ASCII
// character, or (line) a letter of the VT100 line-drawing set, which
// terminfo's acsc maps onto the terminal's own.
struct AsciiGlyph {
  char ch = ' ';
  bool line = false;
  bool operator==(const AsciiGlyph&) const = default;
};
// The box-drawing characters of code page 437 as lines (single ones: the
// line-drawing set has no double lines), every other character as its
// nearest ASCII.
AsciiGlyph AsciiOf(char32_t ch);
// An ASCII shade for an 8 x 8 cell by the number of its lit pixels, from
// ' ' (none) to '@' (all).
char ShadeOf(const std::uint8_t rows[8]);

struct ViewCell {
  char32_t ch = U' ';
  std::uint8_t attr = 0x07;  // PC attribute: fg bits 0-3, bg bits 4-6, blink bit 7
  bool operator==(const ViewCell&) const = default;
};

// The attribute in which graphics mode shows its lit pixels.
inline constexpr std::uint8_t kGraphicsAttr = 0x0F;

// The attribute of the cell under the mouse driver's text cursor, in both
// modes (a graphics cell in characters is inverted by its colours).
using frontends::MouseCursorAttr;

// The character shown for the 8 x 8 graphics cell (row, col): the code page
// 437 character whose 8 x 8 glyph it equals (a blank for a dark cell), else
// a drawing of its pixels in the given style.
char32_t GraphicsCellChar(const pc::Video& video, int row, int col, GraphicsStyle style);

// The braille character of an 8 x 8 cell given as its eight pixel rows
// (bit 7 leftmost): a dot lit when any pixel of its 4 x 2 block is lit.
char32_t BrailleOf(const std::uint8_t rows[8]);
// The block character nearest to an 8 x 8 cell by its four 4 x 4 quadrants
// (a quadrant counts as lit when at least a quarter of its pixels are).
char32_t BlocksOf(const std::uint8_t rows[8]);

// What the terminal shows at (row, col): the video cell, and the mouse
// driver's text cursor where it is visible.
ViewCell ViewAt(const pc::Video& video, const frontends::MouseCursor& mouse, int row, int col,
                GraphicsStyle style);

// The curses colour number (COLOR_BLACK ..) of a CGA colour 0..7.
int CursesColorOf(int cga);

}  // namespace quillon::terminal
