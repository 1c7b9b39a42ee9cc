// Copies of the video memory: each holds its own bitmap.
#include <gtest/gtest.h>

#include "pc/video.hpp"

namespace quillon::pc {
namespace {

TEST(Video, CopiesAndAssignmentsHoldTheirOwnPixels) {
  Video lit;
  lit.SetMode(kGraphicsMode);
  lit.SetPixel(3, 4, true);
  lit.DrawGlyph(2, 5, 'A');
  const Video dark;

  Video copy(lit);
  EXPECT_TRUE(copy.bitmap() == lit.bitmap());
  EXPECT_TRUE(copy.pixel(3, 4));
  copy.SetPixel(3, 4, false);
  EXPECT_TRUE(lit.pixel(3, 4));  // the original keeps its own

  Video assigned;
  assigned = lit;
  EXPECT_TRUE(assigned.bitmap() == lit.bitmap());
  EXPECT_EQ(assigned.cells(), lit.cells());
  EXPECT_EQ(assigned.mode(), kGraphicsMode);
  // A lit bitmap given a dark one's contents goes dark, and is drawn on
  // afresh as before.
  assigned = dark;
  EXPECT_TRUE(assigned.bitmap() == dark.bitmap());
  assigned.SetPixel(7, 8, true);
  EXPECT_TRUE(assigned.pixel(7, 8));
  EXPECT_FALSE(dark.pixel(7, 8));
  const Video& same = assigned;
  assigned = same;
  EXPECT_TRUE(assigned.pixel(7, 8));
  // Cleared after drawing, a bitmap is dark again.
  lit.Clear(0x07);
  EXPECT_TRUE(lit.bitmap() == dark.bitmap());
}

}  // namespace
}  // namespace quillon::pc
