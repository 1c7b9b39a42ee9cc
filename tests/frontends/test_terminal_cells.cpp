// What the terminal shows for a cell: graphics cells as font characters,
// braille or blocks; the mouse driver's cursor; the colour order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "frontends/terminal/cell_view.hpp"
#include "pc/cp437.hpp"
#include "pc/font.hpp"
#include "pc/interrupts.hpp"

namespace quillon::terminal {
namespace {

// Checks how an 8 x 8 pixel cell or a text cell becomes a character and attribute on a terminal.
// The braille, block and shade functions work on eight row bytes, with the leftmost pixel in the
// top bit. The video tests draw into a screen and read a cell back, expecting a font character
// where the pixels form a glyph and the chosen style otherwise. The rest cover the mouse cursor's
// inverted attribute and the reduction to 7-bit characters and ANSI colour numbers.
TEST(TerminalCells, BrailleLightsOneDotForEachLitBlock) {
  // One lit pixel in each 4 x 2 block, and the dot it must light.
  struct Case {
    int x, y;
    unsigned dot;
  };
  // The dot bits run down the left column (01, 02, 04), then the right (08, 10, 20), with the
  // bottom row apart as 40 and 80. Pixel (5, 4) is in block column 5 / 4 = 1, row 4 / 2 = 2, hence
  // 0x20.
  const Case cases[] = {{0, 0, 0x01}, {3, 1, 0x01}, {1, 2, 0x02}, {2, 5, 0x04}, {0, 7, 0x40},
                        {4, 0, 0x08}, {7, 3, 0x10}, {5, 4, 0x20}, {6, 6, 0x80}};
  for (const Case& c : cases) {
    std::uint8_t rows[8] = {};
    rows[c.y] = static_cast<std::uint8_t>(0x80 >> c.x);
    EXPECT_EQ(BrailleOf(rows), static_cast<char32_t>(0x2800 + c.dot)) << c.x << "," << c.y;
  }
  std::uint8_t full[8];
  std::memset(full, 0xFF, sizeof full);
  EXPECT_EQ(BrailleOf(full), U'\u28FF');
}

TEST(TerminalCells, BlocksFollowTheQuadrants) {
  const auto cell = [](bool tl, bool tr, bool bl, bool br) {
    std::uint8_t rows[8];
    for (int y = 0; y < 8; ++y) {
      // Rows 0 to 3 take the top pair and 4 to 7 the bottom pair, so a lit top left quadrant alone
      // is four rows of 0xF0.
      const bool l = y < 4 ? tl : bl, r = y < 4 ? tr : br;
      rows[y] = static_cast<std::uint8_t>((l ? 0xF0 : 0) | (r ? 0x0F : 0));
    }
    return BlocksOf(rows);
  };
  EXPECT_EQ(cell(false, false, false, false), U' ');
  EXPECT_EQ(cell(true, true, false, false), U'\u2580');
  EXPECT_EQ(cell(false, false, true, true), U'\u2584');
  EXPECT_EQ(cell(true, false, true, false), U'\u258C');
  EXPECT_EQ(cell(false, true, false, true), U'\u2590');
  EXPECT_EQ(cell(true, true, true, true), U'\u2588');
  // Quadrants that form no half block become a shade by their number: one is light, this diagonal
  // pair medium, three dark.
  EXPECT_EQ(cell(true, false, false, true), U'\u2592');
  EXPECT_EQ(cell(true, false, false, false), U'\u2591');
  EXPECT_EQ(cell(true, true, true, false), U'\u2593');
  // A quadrant with a single pixel is not lit.
  std::uint8_t speck[8] = {0x80};
  EXPECT_EQ(BlocksOf(speck), U' ');
}

TEST(TerminalCells, EveryFontGlyphReadsAsACharacterWithThatGlyph) {
  const auto& font = pc::Font8x8();
  pc::Video video;
  video.SetMode(2);
  for (int code = 0; code < 256; ++code) {
    video.DrawGlyph(3, 7, static_cast<std::uint8_t>(code));
    const char32_t shown = GraphicsCellChar(video, 3, 7, GraphicsStyle::kBraille);
    const int back = shown == U' ' ? 32 : pc::UnicodeToCp437(shown);
    // A negative result must stop the test here, as it would index far outside the font below.
    ASSERT_GE(back, 0) << "code " << code << " shown as a non-font character";
    // Bitmaps are compared, not codes, because codes can share a glyph: code 0 is blank and comes
    // back as 32.
    EXPECT_EQ(std::memcmp(&font[static_cast<std::size_t>(back) * 8],
                          &font[static_cast<std::size_t>(code) * 8], 8),
              0)
        << "code " << code;
  }
  // Plain letters read as themselves, a dark cell as a blank.
  video.DrawGlyph(3, 7, 'A');
  EXPECT_EQ(GraphicsCellChar(video, 3, 7, GraphicsStyle::kBraille), U'A');
  video.DrawGlyph(3, 7, 0);
  EXPECT_EQ(GraphicsCellChar(video, 3, 7, GraphicsStyle::kBraille), U' ');
}

TEST(TerminalCells, APictureCellIsDrawnInTheChosenStyle) {
  pc::Video video;
  video.SetMode(2);
  // Pixels are given as x, y but cells as row, column. Offset (6, 7) within the cell falls in the
  // bottom right block, dot 0x80, so the character is U+2800 + 0x80.
  video.SetPixel(8 * 12 + 6, 8 * 4 + 7, true);  // one pixel, bottom right of cell (4, 12)
  EXPECT_EQ(GraphicsCellChar(video, 4, 12, GraphicsStyle::kBraille), U'\u2880');
  // The left half is added to the pixel already set; that lone pixel is too little to light its
  // quadrant, so a plain left half block is expected.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 4; ++x) video.SetPixel(8 * 12 + x, 8 * 4 + y, true);
  }
  EXPECT_EQ(GraphicsCellChar(video, 4, 12, GraphicsStyle::kBlocks), U'\u258C');
}

TEST(TerminalCells, TheDriverCursorInvertsItsCellWhileVisible) {
  EXPECT_EQ(MouseCursorAttr(0x0F), 0x78);
  EXPECT_EQ(MouseCursorAttr(0x70), 0x07);
  // Bits 0 to 2 trade places with bits 4 to 6: colours 6 on 1 become 1 on 6, while 0x80 and 0x08
  // stay.
  EXPECT_EQ(MouseCursorAttr(0x9E), 0xE9);  // blink and intensity kept
  pc::Video video;
  video.SetCell(5, 21, pc::Cell{'R', 0x0F});
  pc::InterruptTable table;
  pc::MouseDriver mouse;
  mouse.Install(table);
  // The position is in pixels: 175 / 8 = 21 and 43 / 8 = 5.
  mouse.MoveTo(21 * 8 + 7, 5 * 8 + 3);  // anywhere inside the cell
  EXPECT_EQ(ViewAt(video, frontends::MouseCursorOf(&mouse), 5, 21, GraphicsStyle::kBraille).attr,
            0x0F)
      << "hidden";
  pc::Registers show;
  // Mouse function 1 shows the cursor, which is hidden after installation.
  show.ax = 1;
  mouse.Handle(show);
  EXPECT_EQ(ViewAt(video, frontends::MouseCursorOf(&mouse), 5, 21, GraphicsStyle::kBraille),
            (ViewCell{U'R', 0x78}));
  EXPECT_EQ(ViewAt(video, frontends::MouseCursorOf(&mouse), 5, 22, GraphicsStyle::kBraille).attr,
            0x07);
}

TEST(TerminalCells, SevenBitOutputHasLinesAndTheNearestAscii) {
  // Every code page 437 character goes out as 7-bit: a printable ASCII
  // character, or a letter of the line-drawing set.
  for (int code = 0; code < 256; ++code) {
    const AsciiGlyph g = AsciiOf(pc::Cp437ToUnicode(static_cast<std::uint8_t>(code)));
    EXPECT_GE(g.ch, 0x20) << "code " << code;
    EXPECT_LT(g.ch, 0x7F) << "code " << code;
    if (g.line) {
      // In this set lkmj are corners, q and x lines, tuwv tees and n the crossing.
      EXPECT_NE(std::string("lkmjqxtuwvn").find(g.ch), std::string::npos) << code;
    }
  }
  struct Case {
    char32_t ch;
    AsciiGlyph glyph;
  };
  // Double lines share the letters of single ones, accents are dropped, and a character outside
  // the code page, such as U+20AC, becomes a question mark.
  const Case cases[] = {
      {U'A', {'A', false}},      {U'\u00e9', {'e', false}}, {U'\u00c7', {'C', false}},
      {U'\u00df', {'B', false}}, {U'\u2591', {':', false}}, {U'\u263a', {'o', false}},
      {U'\u2554', {'l', true}},  {U'\u2557', {'k', true}},  {U'\u255a', {'m', true}},
      {U'\u255d', {'j', true}},  {U'\u2550', {'q', true}},  {U'\u2551', {'x', true}},
      {U'\u2560', {'t', true}},  {U'\u2563', {'u', true}},  {U'\u252c', {'w', true}},
      {U'\u2534', {'v', true}},  {U'\u256c', {'n', true}},  {U'\u20ac', {'?', false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AsciiOf(c.ch), c.glyph) << "U+" << std::hex << static_cast<int>(c.ch);
  }
}

TEST(TerminalCells, ShadesGrowWithTheLitPixels) {
  std::uint8_t rows[8] = {};
  EXPECT_EQ(ShadeOf(rows), ' ');
  rows[3] = 0x10;
  EXPECT_EQ(ShadeOf(rows), '.') << "one pixel shows";
  const std::string ramp = " .:-=+*#%@";
  std::size_t last = 1;
  for (int lit = 2; lit <= 64; ++lit) {
    std::uint8_t r[8] = {};
    // Pixels fill row by row from the left: ten lit give 0xFF, then 0xC0.
    for (int i = 0; i < lit; ++i) r[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    const std::size_t at = ramp.find(ShadeOf(r));
    ASSERT_NE(at, std::string::npos);
    // Neighbouring counts may share a shade, but more light must not step back along the ramp;
    // starting at 1 also rules out a blank.
    EXPECT_GE(at, last) << lit << " pixels";
    last = at;
  }
  EXPECT_EQ(last, ramp.size() - 1) << "all lit is the darkest";
}

TEST(TerminalCells, CgaColoursMapOntoTheAnsiOrder) {
  // The two orders differ by swapping bits 0 and 2: 1 becomes 4 and 3 becomes 6, while 0, 2, 5 and
  // 7 stay.
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(CursesColorOf(c), expected[c]) << c;
}

}  // namespace
}  // namespace quillon::terminal
