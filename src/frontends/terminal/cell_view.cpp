#include "frontends/terminal/cell_view.hpp"

#include <bit>

#include "frontends/common/glyphs.hpp"
#include "pc/cp437.hpp"

namespace quillon::terminal {

char32_t BrailleOf(const std::uint8_t rows[8]) {
  // Dot bits of the braille pattern by dot row (0..3) and column (0..1).
  static constexpr std::uint8_t kDot[4][2] = {
      {0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  unsigned bits = 0;
  for (int r = 0; r < 4; ++r) {
    const unsigned pair = rows[2 * r] | rows[2 * r + 1];
    if (pair & 0xF0) bits |= kDot[r][0];
    if (pair & 0x0F) bits |= kDot[r][1];
  }
  return static_cast<char32_t>(0x2800 + bits);
}

char32_t BlocksOf(const std::uint8_t rows[8]) {
  int quad[4] = {0, 0, 0, 0};  // top left, top right, bottom left, bottom right
  for (int y = 0; y < 8; ++y) {
    quad[(y / 4) * 2] += std::popcount(static_cast<unsigned>(rows[y] & 0xF0));
    quad[(y / 4) * 2 + 1] += std::popcount(static_cast<unsigned>(rows[y] & 0x0F));
  }
  unsigned lit = 0;
  for (int q = 0; q < 4; ++q) {
    if (quad[q] >= 4) lit |= 1u << q;
  }
  // Only the block characters of code page 437, which every console font has.
  switch (lit) {
    case 0x0:
      return U' ';
    case 0x3:
      return U'\u2580';  // upper half
    case 0xC:
      return U'\u2584';  // lower half
    case 0x5:
      return U'\u258C';  // left half
    case 0xA:
      return U'\u2590';  // right half
    case 0xF:
      return U'\u2588';  // full block
    default:
      // One quadrant, three, or two across a diagonal: a shade by how much
      // of the cell is lit.
      return std::popcount(lit) == 1 ? U'\u2591' : std::popcount(lit) == 2 ? U'\u2592' : U'\u2593';
  }
}

char32_t GraphicsCellChar(const pc::Video& video, int row, int col, GraphicsStyle style) {
  const std::array<std::uint8_t, 8> rows = video.CellRows(row, col);
  if (const auto ch = frontends::GlyphCharacter(rows)) return *ch;
  return style == GraphicsStyle::kBraille ? BrailleOf(rows.data()) : BlocksOf(rows.data());
}

ViewCell ViewAt(const pc::Video& video, const pc::MouseDriver* mouse, int row, int col,
                GraphicsStyle style) {
  ViewCell v;
  if (video.mode() == 2) {
    v = ViewCell{GraphicsCellChar(video, row, col, style), kGraphicsAttr};
  } else {
    const pc::Cell& c = video.cell(row, col);
    v = ViewCell{c.ch == 0 ? U' ' : pc::Cp437ToUnicode(c.ch), c.attr};
  }
  if (mouse && mouse->cursor_shown() && mouse->y() / 8 == row && mouse->x() / 8 == col) {
    v.attr = MouseCursorAttr(v.attr);
  }
  return v;
}

int CursesColorOf(int cga) {
  // CGA order is black, blue, green, cyan, red, magenta, brown, grey; curses
  // (and ANSI) has red and blue swapped: black, red, green, yellow, blue ...
  static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[cga & 7];
}

}  // namespace quillon::terminal
