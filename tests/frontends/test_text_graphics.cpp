// The terminal's screen as text alone, for screen readers: graphics cells as
// the font's characters or blanks, no blink, the cursor on the focus.
#include <gtest/gtest.h>

#include "frontends/terminal/text_graphics.hpp"

namespace quillon::terminal {
namespace {

TEST(TextGraphics, GlyphCellsAreTheirCharactersAndPicturesAreBlank) {
  pc::Video video;
  video.SetMode(pc::kGraphicsMode);
  video.DrawGlyph(6, 36, 'Q');
  video.DrawGlyph(6, 37, 0xC4);                 // a line of the font is a character too
  video.SetPixel(8 * 12 + 6, 8 * 4 + 7, true);  // one pixel: no glyph
  for (int x = 0; x < 8; ++x) video.SetPixel(8 * 20 + x, 8 * 3 + x, true);  // a diagonal
  struct Case {
    int row, col;
    char32_t ch;
  };
  for (const Case c : {Case{6, 36, U'Q'}, Case{6, 37, U'\u2500'}, Case{4, 12, U' '},
                       Case{3, 20, U' '}, Case{0, 0, U' '}}) {
    EXPECT_EQ(TextGraphicsChar(video, c.row, c.col), c.ch) << c.row << "," << c.col;
    const ViewCell v = TextViewAt(video, frontends::MouseCursor{}, c.row, c.col);
    EXPECT_EQ(v.ch, c.ch);
    EXPECT_EQ(v.attr, kGraphicsAttr);
  }
  // The driver's cursor still shows on a picture cell.
  EXPECT_EQ(TextViewAt(video, frontends::MouseCursor{4, 12, true}, 4, 12).attr,
            MouseCursorAttr(kGraphicsAttr));
}

TEST(TextGraphics, TextCellsKeepTheirLookButNeverBlink) {
  pc::Video video;
  video.SetMode(pc::kTextMode);
  for (const std::uint8_t attr : {0x0F, 0x70, 0x8F, 0xF0}) {
    video.SetCell(2, 3, pc::Cell{'A', attr});
    const ViewCell v = TextViewAt(video, frontends::MouseCursor{}, 2, 3);
    EXPECT_EQ(v.ch, U'A');
    EXPECT_EQ(v.attr, attr & 0x7F) << int{attr};
  }
}

TEST(TextGraphics, TheCursorStandsOnTheFocusWhereThereIsOne) {
  frontends::ScreenChanges changes;
  changes.text_cursor = frontends::TextCursor{14, 45, false};
  EXPECT_EQ(FocusCursor(changes), changes.text_cursor) << "no focus: the program's cursor";
  changes.focus = frontends::Focus{9, 34, true};
  EXPECT_EQ(FocusCursor(changes), (frontends::TextCursor{9, 34, true}))
      << "shown in graphics mode too";
}

}  // namespace
}  // namespace quillon::terminal
