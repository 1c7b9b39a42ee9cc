// The turtle-string plotter: each command one relative segment from the pen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.hpp"
#include "title/title_sequence.hpp"

namespace quillon {
namespace {

struct Segment {
  int dx, dy, colour;
};

struct PlotCase {
  const char* text;
  std::vector<Segment> segments;  // what the string must draw, in order
};

// A screen on which the plot starts at (100, 100): dark, or lit all over so
// that segments in colour 0 show.
struct Canvas {
  explicit Canvas(bool lit) {
    h.rt.Screen(2);
    h.rt.Window(0, 0, 639, 199);
    if (lit)
      for (int y = 0; y < pc::Video::kHeight; ++y)
        for (int x = 0; x < pc::Video::kWidth; ++x) h.machine.video.SetPixel(x, y, true);
    h.rt.PSet(100, 100);
    if (!lit) h.machine.video.SetPixel(100, 100, false);  // the start point is no segment
  }
  test::Harness h;
};

TEST(PlotTurtleString, DrawsEachCommandAsOneSegmentOfTheChain) {
  const PlotCase cases[] = {
      {"", {}},
      {"u5", {{0, -5, 1}}},
      {"D7", {{0, 7, 1}}},
      {"l4", {{-4, 0, 1}}},
      {"R", {{0, 0, 1}}},
      {"B", {{0, 0, 0}}},
      {"BR5", {{5, 0, 0}}},
      {"bu3R2", {{0, -3, 0}, {2, 0, 1}}},
      {"M10,5", {{10, 5, 1}}},
      {"m-3,+0", {{-3, 0, 1}}},
      {"U10R5", {{0, -10, 1}, {5, 0, 1}}},
      {"R5;D5", {{5, 0, 1}, {0, 5, 1}}},
      {"R5 D5", {{5, 0, 1}, {0, 5, 1}}},
      {"M7,", {{7, 0, 1}}},
      {"U-5", {{0, 5, 1}}},
      {"UR3", {{0, 0, 1}, {3, 0, 1}}},
      {"r2.5d3.5l1.6", {{2, 0, 1}, {0, 4, 1}, {-2, 0, 1}}},  // rounded, halves to even
      {"m-18,+8m+16,-8", {{-18, 8, 1}, {16, -8, 1}}},
      // Outside the command set: the character is skipped, nothing drawn.
      {"N5R3", {{3, 0, 1}}},
      {" E9u2", {{0, -2, 1}}},
      {"B R3", {{3, 0, 1}}},
      // An M with no comma: the rest is its x, y is 0, and the plot ends.
      {"M5", {{5, 0, 1}}},
      {"M4R3", {{4, 0, 1}}},
      {"R2M-6U3", {{2, 0, 1}, {-6, 0, 1}}},
  };
  for (const PlotCase& c : cases) {
    for (const bool lit : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << '"' << c.text << "\" on a " << (lit ? "lit" : "dark") << " screen");
      Canvas got(lit), want(lit);
      PlotTurtleString(got.h.rt, c.text);
      for (const Segment& s : c.segments) want.h.rt.LineRelative(s.dx, s.dy, s.colour);
      EXPECT_EQ(got.h.rt.pen_x(), want.h.rt.pen_x());
      EXPECT_EQ(got.h.rt.pen_y(), want.h.rt.pen_y());
      EXPECT_TRUE(got.h.machine.video.bitmap() == want.h.machine.video.bitmap());
    }
  }
}

TEST(PlotTurtleString, WorkedExampleEndsAtItsPointsAndLeavesTheStringAlone) {
  Canvas c(false);
  c.h.rt.PSet(350, 90);
  const std::string text = "m-18,+8m+16,-8";
  PlotTurtleString(c.h.rt, text);
  EXPECT_EQ(text, "m-18,+8m+16,-8");
  const pc::Video& v = c.h.machine.video;
  EXPECT_TRUE(v.pixel(350, 90));
  EXPECT_TRUE(v.pixel(332, 98));
  EXPECT_TRUE(v.pixel(348, 90));
  EXPECT_EQ(c.h.rt.pen_x(), 348);
  EXPECT_EQ(c.h.rt.pen_y(), 90);
}

}  // namespace
}  // namespace quillon
