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

char ShadeOf(const std::uint8_t rows[8]) {
  static constexpr char kRamp[] = " .:-=+*#%@";
  int lit = 0;
  for (int y = 0; y < 8; ++y) lit += std::popcount(static_cast<unsigned>(rows[y]));
  // Any lit pixel shows; the rest of the ramp is spread over 1 to 64.
  return kRamp[lit == 0 ? 0 : 1 + (lit - 1) * 9 / 64];
}

AsciiGlyph AsciiOf(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return {static_cast<char>(ch), false};
  const int code = pc::UnicodeToCp437(ch);
  if (code < 0) return {'?', false};
  // Line-drawing letters: l k m j corners, q x lines, t u w v tees, n cross.
  struct Line {
    std::uint8_t code;
    char letter;
  };
  static constexpr Line kLines[] = {
      {0xB3, 'x'}, {0xBA, 'x'}, {0xC4, 'q'}, {0xCD, 'q'}, {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'},
      {0xD6, 'l'}, {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'}, {0xC0, 'm'}, {0xC8, 'm'},
      {0xD4, 'm'}, {0xD3, 'm'}, {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'}, {0xC3, 't'},
      {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'}, {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},
      {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'}, {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'},
      {0xD0, 'v'}, {0xC5, 'n'}, {0xCE, 'n'}, {0xD8, 'n'}, {0xD7, 'n'},
  };
  for (const Line& l : kLines) {
    if (l.code == code) return {l.letter, true};
  }
  // The nearest ASCII of the symbols of codes 0 to 31 and of the upper half.
  static constexpr char kLow[] = " oOv+%^*#o0MFdd*><|!PS_|^v><L-^v";
  static constexpr char kHigh[] =
      "CueaaaaceeeiiiAA"
      "EaAooouuyOUcLYPf"
      "aiounNao?--24!<>"
      ":%#|++++++|+++++"
      "++++-+++++++=+=+"
      "+++++++++++#=||="
      "aBGpSsmtFTOdienn"
      "=+><()/~o..vn2# ";
  if (code < 0x20) return {kLow[code], false};
  if (code == 0x7F) return {'^', false};
  return {kHigh[code - 0x80], false};
}

char32_t GraphicsCellChar(const pc::Video& video, int row, int col, GraphicsStyle style) {
  const std::array<std::uint8_t, 8> rows = video.CellRows(row, col);
  if (const auto ch = frontends::GlyphCharacter(rows)) return *ch;
  switch (style) {
    case GraphicsStyle::kBraille:
      return BrailleOf(rows.data());
    case GraphicsStyle::kBlocks:
      return BlocksOf(rows.data());
    case GraphicsStyle::kShading:
      break;
  }
  return static_cast<char32_t>(ShadeOf(rows.data()));
}

ViewCell ViewAt(const pc::Video& video, const frontends::MouseCursor& mouse, int row, int col,
                GraphicsStyle style) {
  ViewCell v;
  if (video.graphics()) {
    v = ViewCell{GraphicsCellChar(video, row, col, style), kGraphicsAttr};
  } else {
    const pc::Cell& c = video.cell(row, col);
    v = ViewCell{c.ch == 0 ? U' ' : pc::Cp437ToUnicode(c.ch), c.attr};
  }
  if (mouse.On(row, col)) v.attr = MouseCursorAttr(v.attr);
  return v;
}

int CursesColorOf(int cga) {
  // CGA order is black, blue, green, cyan, red, magenta, brown, grey; curses
  // (and ANSI) has red and blue swapped: black, red, green, yellow, blue ...
  static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[cga & 7];
}

}  // namespace quillon::terminal
