// Where the window puts things, without a window: the pointer between SDL's
// coordinates, the window's pixels and the mouse driver, the size it opens
// at, and when the desktop's pointer gives way to the driver's cursor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "frontends/window/window_geometry.hpp"

namespace quillon::window {
namespace {

TEST(WindowGeometry, PointsAndPixelsOfAScaledDisplay) {
  struct Case {
    Point p;
    Size points, pixels;
    Point pixel;
  };
  const Case cases[] = {
      {{100, 50}, {640, 480}, {640, 480}, {100, 50}},
      {{100, 50}, {640, 480}, {1280, 960}, {200, 100}},  // twice the pixels
      {{639, 479}, {640, 480}, {960, 720}, {958, 718}},
      {{7, 9}, {0, 0}, {1280, 960}, {7, 9}},  // no size yet: as given
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << " in " << c.pixels.w);
    EXPECT_EQ(PointsToPixels(c.p, c.points, c.pixels), c.pixel);
  }
  EXPECT_EQ(PixelsToPoints({200, 100}, {640, 480}, {1280, 960}), (Point{100, 50}));
  EXPECT_EQ(PixelsToPoints({200, 100}, {640, 480}, {0, 0}), std::nullopt);
}

TEST(WindowGeometry, ThePointerOverThePictureIsTheDriverUnitUnderIt) {
  struct Case {
    Point pixel;
    Rect area;
    std::optional<Point> driver;
  };
  const Rect one{0, 0, 640, 480}, fit{171, 0, 1024, 768};
  const Case cases[] = {
      {{0, 0}, one, Point{0, 0}},
      {{639, 479}, one, Point{639, 199}},
      {{320, 240}, one, Point{320, 100}},
      // 480 lines show 200 units, 2.4 lines each: the unit under a line's
      // middle.
      {{0, 1}, one, Point{0, 0}},
      {{0, 2}, one, Point{0, 1}},
      {{0, 4}, one, Point{0, 1}},
      {{0, 5}, one, Point{0, 2}},
      // Beside the picture: its nearest edge.
      {{100, 300}, fit, Point{0, 78}},
      {{1300, 800}, fit, Point{639, 199}},
      {{-5, -5}, one, Point{0, 0}},
      {{10, 10}, Rect{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pixel.x << "," << c.pixel.y << " in " << c.area.w);
    EXPECT_EQ(DriverPositionAt(c.pixel, c.area), c.driver);
  }
}

// Where the program puts the driver, the desktop's pointer goes; read back,
// the pointer there is that same position, at any size of the picture.
TEST(WindowGeometry, ThePointerSentToTheDriverPositionReadsItBack) {
  for (const Rect area : {Rect{0, 0, 640, 480}, Rect{171, 0, 1024, 768}, Rect{0, 62, 500, 375},
                          Rect{160, 120, 1280, 960}, Rect{66, 0, 267, 200}}) {
    const bool shrunk = area.w < 640;
    for (int x = 0; x < 640; x += shrunk ? 1 : 7) {
      for (int y = 0; y < 200; y += 3) {
        const Point back = *DriverPositionAt(PixelOfDriver(Point{x, y}, area), area);
        if (shrunk) {
          // Fewer pixels than units: the nearest unit a pixel shows.
          EXPECT_LE(std::abs(back.x - x), 2) << area.w << ": " << x << "," << y;
        } else {
          ASSERT_EQ(back, (Point{x, y})) << area.w << ": " << x << "," << y;
        }
      }
    }
  }
}

TEST(WindowGeometry, OpensAtTheAskedScaleOrTheLargestThatFits) {
  struct Case {
    int asked;
    std::optional<Size> usable;
    int scale;
  };
  const Case cases[] = {
      {2, Size{800, 600}, 1},    // asked: lowered to the largest that fits
      {3, Size{1920, 1080}, 2},  //
      {3, Size{3840, 2160}, 3},  //
      {9, Size{8000, 6000}, 9},  // as asked where it fits
      {5, Size{3840, 2160}, 4},  //
      {4, Size{320, 240}, 1},    // never below 1
      {2, std::nullopt, 2},      // the desktop unknown: as asked
      {0, std::nullopt, 1},      // the desktop unknown
      {0, Size{1280, 1024}, 1},  // 1280 x 960 leaves no room for the frame
      {0, Size{1312, 1024}, 2},  // 32 and 64 pixels of room
      {0, Size{1311, 1024}, 1},  //
      {0, Size{1920, 1080}, 2},  //
      {0, Size{3840, 2160}, 3},  // never more than 3 by itself
      {0, Size{1952, 1503}, 2},  //
      {0, Size{1952, 1504}, 3},  //
  };
  for (const Case& c : cases)
    EXPECT_EQ(OpeningScale(c.asked, c.usable), c.scale)
        << c.asked << " on " << (c.usable ? c.usable->w : 0) << "x" << (c.usable ? c.usable->h : 0);
}

TEST(WindowGeometry, OpensCentredOnTheDisplayUnlessThatLeavesTheUsableArea) {
  struct Case {
    int size, usable_origin, usable_size, display_origin, display_size;
    std::optional<int> place;
  };
  const Case cases[] = {
      {1280, 0, 1920, 0, 1920, std::nullopt},  // centred by SDL
      {960, 0, 1080, 0, 1080, std::nullopt},   //
      {1440, 0, 1080, 0, 1080, 0},             // taller than the screen: its top on it
      {960, 28, 1052, 0, 1080, std::nullopt},  // a panel above, still inside
      {1040, 28, 1052, 0, 1080, 34},           // would go under the panel: below it
      {480, 1080, 1052, 1080, 1080, std::nullopt},
      {1100, 1108, 1052, 1080, 1080, 1108},  // a second screen below
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        OpeningPlace(c.size, c.usable_origin, c.usable_size, c.display_origin, c.display_size),
        c.place)
        << c.size << " in " << c.usable_origin << "+" << c.usable_size;
}

TEST(WindowGeometry, TheDesktopPointerHidesOverThePictureWhileTheDriverShowsItsCursor) {
  const Rect area{80, 0, 640, 480};
  EXPECT_TRUE(HidesDesktopPointer(true, true, area, {80, 0}));
  EXPECT_TRUE(HidesDesktopPointer(true, true, area, {719, 479}));
  EXPECT_FALSE(HidesDesktopPointer(true, true, area, {79, 10})) << "beside the picture";
  EXPECT_FALSE(HidesDesktopPointer(true, true, area, {720, 10})) << "beside the picture";
  EXPECT_FALSE(HidesDesktopPointer(true, false, area, {100, 10})) << "the pointer left";
  EXPECT_FALSE(HidesDesktopPointer(false, true, area, {100, 10})) << "no driver cursor";
}

}  // namespace
}  // namespace quillon::window
