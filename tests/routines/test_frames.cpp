// The menu frame and the dialog frame, cell by cell.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "screens/screen_frames.hpp"
#include "test_screen_rows.hpp"

namespace quillon::test {
namespace {

// Draws each frame on a headless machine and compares it with ExpectedScreen::Frame, whose flag
// selects the outline with or without the title bar. Colours are checked apart from the text,
// through the attributes, and the dialog frame is also checked for its effect on the mouse.
// InitStartupState comes before the drawing in each test.
TEST(MenuFrame, DrawsOutlineTitleBarAndTitleInWhiteOnBlack) {
  Harness h;
  InitStartupState(h.p);
  h.rt.Color(4, 1);  // the frame sets its own colours
  DrawMenuFrame(h.p);

  ExpectedScreen::Frame(true).ExpectRows(h, 1, 25);
  ExpectAllAttributes(h, 1, 25, 0x0F);
  EXPECT_EQ(h.Text(2, 36, 8), "Quillon!");
  EXPECT_EQ(h.rt.foreground(), 15);
  EXPECT_EQ(h.rt.background(), 0);
  EXPECT_EQ(h.machine.video.mode(), 0);
}

TEST(MenuFrame, CentresTitlesByTruncatingHalfTheLength) {
  struct Case {
    const char* title;
    int first_column;
  };
  // The first column is 40 minus half the length, rounded down: 8 and 9 characters both give 40 -
  // 4 = 36, and one or none gives 40.
  for (const Case c :
       {Case{"Quillon!", 36}, Case{"Quillon!!", 36}, Case{"AB", 39}, Case{"A", 40}, Case{"", 40}}) {
    Harness h;
    InitStartupState(h.p);
    h.p.startup.TitleText = c.title;
    DrawMenuFrame(h.p);
    ExpectedScreen want = ExpectedScreen::Frame(true, "");
    want.Put(2, c.first_column, c.title);
    EXPECT_EQ(h.Row(2), want.rows[2]) << c.title;
  }
}

TEST(DialogFrame, DrawsOutlineWithoutTitleBarInTheColoursInForce) {
  Harness h;
  InitStartupState(h.p);
  h.rt.Color(14, 1);
  DrawDialogFrame(h.p);

  ExpectedScreen::Frame(false).ExpectRows(h, 1, 25);
  // 0x1E is background 1 in the high digit and foreground 14 in the low one, as set by Color(14,
  // 1).
  ExpectAllAttributes(h, 1, 25, 0x1E);
}

TEST(DialogFrame, ResetsTheMouseEachTimeHidingAndPlacingItAtRow6Column22) {
  Harness h;
  InitStartupState(h.p);
  // Each round first moves the pointer away and shows it, so the second proves that the reset is
  // repeated.
  for (int round = 0; round < 2; ++round) {
    h.machine.mouse.MoveTo(600, 180);
    pc::Registers show;
    show.ax = 1;
    h.machine.mouse.Handle(show);
    ASSERT_TRUE(h.machine.mouse.cursor_visible());

    DrawDialogFrame(h.p);
    EXPECT_FALSE(h.machine.mouse.cursor_visible());
    EXPECT_EQ(h.machine.mouse.y() / 8 + 1, 6);
    EXPECT_EQ(h.machine.mouse.x() / 8 + 1, 22);
    EXPECT_EQ(h.p.mouse.MousePresent, -1);
  }
}

}  // namespace
}  // namespace quillon::test
