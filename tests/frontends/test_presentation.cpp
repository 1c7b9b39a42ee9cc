// The presentation core: which cells changed since the last present, the
// overlays, and the rectangles the changed cells make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/common/presentation.hpp"
#include "pc/interrupts.hpp"
#include "pc/mouse_driver.hpp"
#include "pc/video.hpp"

namespace quillon::frontends {
namespace {

// Drives the presentation core through a fixture that holds a video, a mouse and the core itself.
// A test changes the video or the mouse, calls Present, and reads which cells and overlays differ
// from the screen last presented; another Present with nothing changed reports nothing. Marked
// lists the set cells of a mask, while CellRects joins them into rectangles whose end row and
// column are exclusive. The later tests call FocusRowText and CellRects without the fixture.
std::vector<std::size_t> Marked(const CellMask& cells) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells.test(i)) out.push_back(i);
  }
  return out;
}

class PresentationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    video.SetMode(pc::kTextMode);
    mouse.Install(table);
  }
  // The result is a reference, so the tests finish with one before they call Present again.
  const ScreenChanges& Present() { return core.Update(video, &mouse); }
  // Function 1 of the mouse driver shows the cursor, which starts hidden.
  void ShowMouse() {
    pc::Registers r{};
    r.ax = 1;
    mouse.Handle(r);
  }

  pc::Video video;
  pc::InterruptTable table;
  pc::MouseDriver mouse;
  Presentation core;
};

TEST_F(PresentationTest, FirstPresentAndInvalidateReportEverything) {
  const ScreenChanges& first = Present();
  EXPECT_TRUE(first.full);
  EXPECT_TRUE(first.mode_changed);
  EXPECT_TRUE(first.cells.all());
  EXPECT_EQ(CellRects(first.cells), (std::vector<CellRect>{{0, 0, kScreenRows, kScreenCols}}));

  const ScreenChanges& idle = Present();
  EXPECT_FALSE(idle.any()) << "nothing changed";
  EXPECT_TRUE(CellRects(idle.cells).empty());

  core.Invalidate();
  EXPECT_TRUE(Present().full);
  EXPECT_FALSE(Present().any());
}

TEST_F(PresentationTest, TextCellsThatDifferAreMarkedOnce) {
  Present();
  video.SetCell(3, 4, pc::Cell{'A', 0x07});
  video.SetCell(3, 5, pc::Cell{' ', 0x1F});  // the attribute alone
  video.SetCell(10, 79, pc::Cell{'B', 0x07});
  // Cells are compared with what was last presented, not logged as they are written, so a change
  // undone in between leaves no mark.
  video.SetCell(10, 79, pc::Cell{' ', 0x07});  // and back: nothing to show
  const ScreenChanges& ch = Present();
  EXPECT_FALSE(ch.full);
  EXPECT_EQ(Marked(ch.cells), (std::vector<std::size_t>{CellIndex(3, 4), CellIndex(3, 5)}));
  EXPECT_EQ(CellRects(ch.cells), (std::vector<CellRect>{{3, 4, 4, 6}}));
  EXPECT_FALSE(Present().any_cell());
}

TEST_F(PresentationTest, GraphicsCellsByTheirPixels) {
  video.SetMode(pc::kGraphicsMode);
  const ScreenChanges& first = Present();
  EXPECT_TRUE(first.graphics());
  EXPECT_TRUE(first.mode_changed);
  EXPECT_FALSE(first.text_cursor.visible) << "graphics mode has no text cursor";

  // x = 59 and y = 23 divide by 8 to column 7 and row 2.
  video.SetPixel(8 * 7 + 3, 8 * 2 + 7, true);  // the last pixel row of cell (2, 7)
  video.SetPixel(639, 199, true);              // the last cell's last pixel
  const ScreenChanges& ch = Present();
  EXPECT_EQ(Marked(ch.cells), (std::vector<std::size_t>{CellIndex(2, 7), CellIndex(24, 79)}));
  EXPECT_EQ(CellRects(ch.cells), (std::vector<CellRect>{{2, 7, 3, 8}, {24, 79, 25, 80}}));

  video.SetMode(pc::kTextMode);
  const ScreenChanges& back = Present();
  EXPECT_TRUE(back.full && back.mode_changed);
  EXPECT_TRUE(back.text_cursor.visible);
}

TEST_F(PresentationTest, TheMouseCursorMarksTheCellsItLeavesAndEnters) {
  Present();
  mouse.MoveTo(pc::MouseUnitsOf(20), pc::MouseUnitsOf(5));
  EXPECT_FALSE(Present().any()) << "a hidden cursor moves unseen";

  ShowMouse();
  const ScreenChanges& shown = Present();
  EXPECT_TRUE(shown.mouse_changed);
  EXPECT_EQ(shown.mouse, (MouseCursor{5, 20, true}));
  EXPECT_EQ(Marked(shown.cells), (std::vector<std::size_t>{CellIndex(5, 20)}));

  // A cell is 8 mouse units wide and high, so 7 more stays inside it.
  mouse.MoveTo(pc::MouseUnitsOf(20) + 7, pc::MouseUnitsOf(5) + 7);
  EXPECT_FALSE(Present().any()) << "within the same cell";

  // Both cells need drawing again, the old one to remove the cursor; they touch, so one rectangle
  // covers them.
  mouse.MoveTo(pc::MouseUnitsOf(21), pc::MouseUnitsOf(5));
  const ScreenChanges& moved = Present();
  EXPECT_EQ(Marked(moved.cells), (std::vector<std::size_t>{CellIndex(5, 20), CellIndex(5, 21)}));
  EXPECT_EQ(CellRects(moved.cells), (std::vector<CellRect>{{5, 20, 6, 22}}));

  EXPECT_EQ(MouseCursorOf(nullptr), MouseCursor{});
}

TEST_F(PresentationTest, TheTextCursorIsAnOverlay) {
  Present();
  video.SetCursor(7, 9);
  const ScreenChanges& ch = Present();
  EXPECT_TRUE(ch.text_cursor_changed);
  // Unlike the mouse cursor, a text cursor that moves marks no cell, so a front end has to look at
  // text_cursor_changed as well.
  EXPECT_FALSE(ch.any_cell());
  EXPECT_EQ(ch.text_cursor, (TextCursor{7, 9, true}));
  EXPECT_FALSE(Present().text_cursor_changed);
}

TEST_F(PresentationTest, TheFocusIsReportedWhenItMovesAlone) {
  Present();
  EXPECT_FALSE(Present().focus.set);
  video.SetFocus(9, 34);
  const ScreenChanges& ch = Present();
  EXPECT_TRUE(ch.focus_changed);
  EXPECT_FALSE(ch.any_cell()) << "the focus draws nothing";
  EXPECT_EQ(ch.focus, (Focus{9, 34, true}));
  EXPECT_FALSE(Present().focus_changed);
  video.SetFocus(9, 34);
  EXPECT_FALSE(Present().focus_changed) << "said again, the same cell";
  video.Clear(0x07);
  const ScreenChanges& cleared = Present();
  EXPECT_TRUE(cleared.focus_changed);
  EXPECT_FALSE(cleared.focus.set) << "a cleared screen has none";
}

// Puts text into a text row (from column 0), code page 437 bytes.
void PutRow(pc::Video& v, int row, const std::string& text) {
  // Bytes past column 79 are dropped. The cast keeps codes such as 0xBA from turning negative
  // where char is signed.
  for (std::size_t i = 0; i < text.size() && i < 80; ++i)
    v.SetCell(row, static_cast<int>(i), pc::Cell{static_cast<std::uint8_t>(text[i]), 0x0F});
}

TEST(FocusRowText, TheRowAsShownWithoutFrameOrRunsOfBlanks) {
  struct Case {
    std::string row;  // code page 437, from column 1
    const char* text;
  };
  const std::string side = "\xBA";
  // The first two rows fill 80 columns with the frame at both ends. Frame and outer blanks are
  // dropped and an inner run shrinks to one space, so the two blanks before 53 become one.
  for (const Case& c : {
           Case{side + std::string(28, ' ') + " 2 - Tessaly Tracings" + std::string(29, ' ') + side,
                "2 - Tessaly Tracings"},
           Case{side + std::string(18, ' ') + "Error Number:  53 " + std::string(42, ' ') + side,
                "Error Number: 53"},
           Case{"\xC9\xCD\xCD\xBB", ""},
           Case{"Caf\x82 \x9C 1", "Caf\u00e9 \u00a3 1"},
       }) {
    pc::Video v;
    v.SetMode(pc::kTextMode);
    PutRow(v, 8, c.row);
    EXPECT_EQ(FocusRowText(v), "") << "no focus, no text";
    v.SetFocus(8, 20);
    EXPECT_EQ(FocusRowText(v), c.text) << c.row;
  }
}

TEST(FocusRowText, GraphicsRowsByTheirGlyphs) {
  pc::Video v;
  v.SetMode(pc::kGraphicsMode);
  const std::string typed = "Tinkerwell";
  for (std::size_t i = 0; i < typed.size(); ++i)
    v.DrawGlyph(0, 5 + static_cast<int>(i), static_cast<std::uint8_t>(typed[i]));
  // A drawing across the row is no text; the glyph beside it is.
  for (int x = 400; x < 420; ++x) v.SetPixel(x, x - 398, true);
  // The line has y = x - 398, so in row 0 it touches x 400 to 405, which is column 50 alone. That
  // cell counts as blank, and the gap up to column 60 shrinks to one space.
  v.DrawGlyph(0, 60, '!');
  v.SetFocus(0, 14);
  EXPECT_EQ(FocusRowText(v), "Tinkerwell !");
}

TEST(CellRects, BandsOfRowsAndRunsOfColumnsJoinedAcrossSmallGaps) {
  CellMask cells;
  cells.set(CellIndex(1, 2));
  cells.set(CellIndex(2, 10));
  cells.set(CellIndex(2, 14));
  cells.set(CellIndex(5, 0));
  // Rows 1 and 2 touch and form one band, so their columns are pooled and each rectangle there is
  // two rows high, taking in cells that were not set. Row 5 stands apart.
  EXPECT_EQ(CellRects(cells),
            (std::vector<CellRect>{{1, 2, 3, 3}, {1, 10, 3, 11}, {1, 14, 3, 15}, {5, 0, 6, 1}}));
  // With 3 as the gap, the 3 cells between columns 10 and 14 are bridged, but not the 7 between 2
  // and 10.
  EXPECT_EQ(CellRects(cells, kScreenRows, 3),
            (std::vector<CellRect>{{1, 2, 3, 3}, {1, 10, 3, 15}, {5, 0, 6, 1}}));
  // A limit of 3 rows leaves out row 5, and a gap of 8 bridges the 7 cells as well.
  EXPECT_EQ(CellRects(cells, 3, 8), (std::vector<CellRect>{{1, 2, 3, 15}})) << "rows cut";
}

}  // namespace
}  // namespace quillon::frontends
