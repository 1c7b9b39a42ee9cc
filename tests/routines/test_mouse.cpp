// The mouse procedures over INT 33h, with and without a driver.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "menu/menu.hpp"
#include "menu/menu_state.hpp"
#include "screens/end_program.hpp"
#include "screens/key_wait.hpp"
#include "screens/keyboard.hpp"
#include "screens/mouse_interface.hpp"

namespace quillon::test {
namespace {

// Calls the mouse procedures and compares what they report with the state of the emulated driver.
// The fixture gives each of its tests a new harness and runs InitStartupState; p and driver refer
// into h, which must therefore stay declared before them. Positions are pixels, 8 to a cell, and
// the procedures take the vertical one first while MoveTo takes the horizontal one first. The test
// without a driver builds its own harnesses.
struct MouseTest : ::testing::Test {
  Harness h;
  Program& p = h.p;
  pc::MouseDriver& driver = h.machine.mouse;
  void SetUp() override { InitStartupState(p); }
};

TEST_F(MouseTest, SetupResetsConfinesAndPlacesTheCursor) {
  MouseSetup(p);
  EXPECT_EQ(p.mouse.MousePresent, -1);
  EXPECT_EQ(p.mouse.MouseButtonCount, 2);
  EXPECT_FALSE(driver.cursor_visible());

  // The odd start value shows that MouseRead really stores the 0.
  std::int16_t buttons = -5, vertical = 0, horizontal = 0;
  MouseRead(p, buttons, vertical, horizontal);
  EXPECT_EQ(buttons, 0);
  EXPECT_EQ(vertical, 40);
  EXPECT_EQ(horizontal, 170);

  // The ranges keep the pointer off row 25 and off columns 1, 2 and 80.
  driver.MoveTo(10000, 10000);
  MouseRead(p, buttons, vertical, horizontal);
  // The far move is clamped: 191 / 8 + 1 is row 24 and 624 / 8 + 1 is column 79.
  EXPECT_EQ(vertical, 191);
  EXPECT_EQ(horizontal, 624);
  driver.MoveTo(-50, -50);
  MouseRead(p, buttons, vertical, horizontal);
  EXPECT_EQ(vertical, 0);
  // 16 / 8 + 1 makes column 3 the leftmost one.
  EXPECT_EQ(horizontal, 16);
}

TEST_F(MouseTest, ReadReportsButtonsAndPositionVerticalFirst) {
  MouseSetup(p);
  driver.MoveTo(200, 56);
  // Buttons are bits, and 2 is the right one.
  driver.Press(2);
  std::int16_t buttons = 0, vertical = 0, horizontal = 0;
  MouseRead(p, buttons, vertical, horizontal);
  EXPECT_EQ(buttons, 2);
  EXPECT_EQ(vertical, 56);
  EXPECT_EQ(horizontal, 200);

  MouseSetPosition(p, 100, 320);  // also while the cursor is hidden
  EXPECT_EQ(driver.x(), 320);
  EXPECT_EQ(driver.y(), 100);
}

TEST_F(MouseTest, RepeatedShowsNeedOneHide) {
  MouseSetup(p);
  // The driver's show count does not rise above "shown", so further shows add nothing that a
  // single hide must undo.
  MouseShow(p);
  MouseShow(p);
  MouseShow(p);
  EXPECT_TRUE(driver.cursor_visible());
  MouseHide(p);
  EXPECT_FALSE(driver.cursor_visible());
}

TEST_F(MouseTest, NothingHappensWhileTheMouseIsNotWanted) {
  MouseSetup(p);
  // Cleared after the setup, so the driver is working and only this flag holds the procedures
  // back.
  p.mouse.MouseWanted = 0;
  driver.Press(1);
  std::int16_t buttons = 7, vertical = 8, horizontal = 9;
  MouseRead(p, buttons, vertical, horizontal);
  // The caller's values stay as they were, unlike without a driver, where the buttons become 0.
  EXPECT_EQ(buttons, 7);
  EXPECT_EQ(vertical, 8);
  EXPECT_EQ(horizontal, 9);
  MouseShow(p);
  EXPECT_FALSE(driver.cursor_visible());
  MouseSetPosition(p, 0, 0);
  // Still the column pixel that MouseSetup chose.
  EXPECT_EQ(driver.x(), 170);
}

// No driver: a null vector, or a vector that leads to no driver at all.
// Neither may ever yield a click.
TEST(MouseWithoutDriver, ReportsNoDriverAndNoButton) {
  for (const bool stray_vector : {false, true}) {
    SCOPED_TRACE(stray_vector ? "vector to no driver" : "null vector");
    Harness h("", "", /*mouse=*/false);
    InitStartupState(h.p);
    if (stray_vector) h.machine.interrupts.Set(0x33, pc::Vector{0xF000, 0xFF53}, nullptr);
    // An arbitrary count, there to show that a null vector leaves it alone.
    h.p.mouse.MouseButtonCount = 11;
    MouseSetup(h.p);
    EXPECT_EQ(h.p.mouse.MousePresent, 0);
    if (!stray_vector) {
      EXPECT_EQ(h.p.mouse.MouseButtonCount, 11);
    }

    // A press in the driver object must not get through, as no vector leads to it.
    h.machine.mouse.Press(1);
    std::int16_t buttons = 3, vertical = 88, horizontal = 99;
    MouseRead(h.p, buttons, vertical, horizontal);
    // The 3 must be overwritten, or the caller would take it for a click; the position is left
    // untouched.
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(vertical, 88);
    EXPECT_EQ(horizontal, 99);
    // There is no result to compare: both calls just have to return without an error.
    MouseShow(h.p);
    MouseHide(h.p);
  }
}

}  // namespace
}  // namespace quillon::test
