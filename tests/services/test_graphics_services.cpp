// The graphics services of mode 2: the pen, the pixel window, the checks.
#include <gtest/gtest.h>

#include <utility>

#include "harness.hpp"

namespace quillon {
namespace {

// Takes the graphics services through one session in mode 2, checking the pen position and single
// pixels as it draws.
constexpr float kPi = 3.1416f;

TEST(GraphicsServices, MoveThePenAndNeedTheGraphicsMode) {
  test::Harness h;
  EXPECT_THROW(h.rt.PSet(1, 1), pc::RuntimeError);
  h.rt.Screen(2);
  h.rt.Window(0, 0, 639, 199);
  // Mode 2 is 640 pixels wide, and a window with other bounds is refused.
  EXPECT_THROW(h.rt.Window(0, 0, 319, 199), pc::RuntimeError);

  h.rt.PSet(10, 20);
  EXPECT_EQ(std::make_pair(h.rt.pen_x(), h.rt.pen_y()), std::make_pair(10, 20));
  h.rt.LineRelative(5, 0, 1);
  EXPECT_EQ(std::make_pair(h.rt.pen_x(), h.rt.pen_y()), std::make_pair(15, 20));
  EXPECT_TRUE(h.machine.video.pixel(15, 20));
  // From x 15 two back clears 13 to 15, so 14 goes dark while 12, outside the segment, stays lit.
  h.rt.LineRelative(-2, 0, 0);  // colour 0 clears, the pen still moves
  EXPECT_EQ(h.rt.pen_x(), 13);
  EXPECT_FALSE(h.machine.video.pixel(14, 20));
  EXPECT_TRUE(h.machine.video.pixel(12, 20));
  h.rt.Line(100, 100, 90, 95);
  EXPECT_EQ(std::make_pair(h.rt.pen_x(), h.rt.pen_y()), std::make_pair(90, 95));
  EXPECT_TRUE(h.machine.video.pixel(100, 100));
  h.rt.Arc(200, 100, 10, 0, kPi / 2);
  EXPECT_TRUE(h.machine.video.pixel(210, 100));
  // Angles are in radians, and 7 is more than a full turn of about 6.28.
  EXPECT_THROW(h.rt.Arc(200, 100, 10, 0, 7), pc::RuntimeError);
  EXPECT_THROW(h.rt.Arc(200, 100, -1, 0, 1), pc::RuntimeError);
}

}  // namespace
}  // namespace quillon
