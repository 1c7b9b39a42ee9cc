// Lines, arcs and rectangle images on the 640 x 200 bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <queue>
#include <set>
#include <utility>
#include <vector>

#include "pc/error.hpp"
#include "pc/graphics.hpp"

namespace quillon {
namespace {

using PixelSet = std::set<std::pair<int, int>>;

PixelSet LitPixels(const pc::Video& v) {
  PixelSet s;
  for (int y = 0; y < pc::Video::kHeight; ++y)
    for (int x = 0; x < pc::Video::kWidth; ++x)
      if (v.pixel(x, y)) s.insert({x, y});
  return s;
}

// True when every pixel of s can be reached from `from` through touching
// (8-connected) pixels of s.
bool Connected(const PixelSet& s, std::pair<int, int> from) {
  if (!s.count(from)) return false;
  PixelSet seen{from};
  std::queue<std::pair<int, int>> todo;
  todo.push(from);
  while (!todo.empty()) {
    const auto p = todo.front();
    todo.pop();
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const std::pair<int, int> q{p.first + dx, p.second + dy};
        if (s.count(q) && seen.insert(q).second) todo.push(q);
      }
  }
  return seen.size() == s.size();
}

std::unique_ptr<pc::Video> GraphicsScreen() {
  auto v = std::make_unique<pc::Video>();
  v->SetMode(2);
  return v;
}

struct LineCase {
  int x1, y1, x2, y2;
};

TEST(Line, FollowsTheIdealLineWithOnePixelAStepAndBothEnds) {
  const LineCase cases[] = {
      {10, 10, 10, 10}, {0, 0, 5, 2},       {5, 2, 0, 0},     {100, 50, 100, 20},
      {30, 7, 2, 7},    {200, 10, 190, 60}, {0, 199, 639, 0}, {320, 90, 302, 98},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")");
    auto v = GraphicsScreen();
    pc::DrawLine(*v, c.x1, c.y1, c.x2, c.y2, true);
    const PixelSet lit = LitPixels(*v);
    EXPECT_TRUE(lit.count({c.x1, c.y1}));
    EXPECT_TRUE(lit.count({c.x2, c.y2}));
    const int dx = c.x2 - c.x1, dy = c.y2 - c.y1;
    const bool x_major = std::abs(dx) >= std::abs(dy);
    EXPECT_EQ(lit.size(), static_cast<std::size_t>(std::max(std::abs(dx), std::abs(dy)) + 1));
    for (auto [x, y] : lit) {
      // Along the major axis one pixel a step, on the minor axis the nearest
      // pixel to the ideal line.
      if (x_major) {
        const double ideal = dx == 0 ? c.y1 : c.y1 + static_cast<double>(dy) * (x - c.x1) / dx;
        EXPECT_LE(std::abs(y - ideal), 0.5) << x << "," << y;
      } else {
        const double ideal = c.x1 + static_cast<double>(dx) * (y - c.y1) / dy;
        EXPECT_LE(std::abs(x - ideal), 0.5) << x << "," << y;
      }
    }
  }
}

TEST(Line, ClearsInColourZeroAndIgnoresPixelsOffTheBitmap) {
  auto v = GraphicsScreen();
  pc::DrawLine(*v, -5, 100, 700, 100, true);
  EXPECT_EQ(LitPixels(*v).size(), 640u);
  pc::DrawLine(*v, 10, 100, 19, 100, false);
  EXPECT_EQ(LitPixels(*v).size(), 630u);
  EXPECT_FALSE(v->pixel(10, 100));
  EXPECT_FALSE(v->pixel(19, 100));
  EXPECT_TRUE(v->pixel(20, 100));
}

struct ArcCase {
  const char* name;
  double start, end;
  std::pair<int, int> first, last;  // offsets from the centre
  int sx, sy;                       // the quadrant: signs of dx and dy on screen
};

constexpr float kPi = 3.1416f;

TEST(Arc, QuarterArcsRunUnbrokenBetweenTheirEndsInTheirOwnQuadrant) {
  // Radius 10 with the aspect 5/12: 10 pixels across, about 4 high.
  const ArcCase cases[] = {
      {"upper left", kPi / 2, kPi, {0, -4}, {-10, 0}, -1, -1},
      {"upper right", 0, kPi / 2, {10, 0}, {0, -4}, 1, -1},
      {"lower right, through 0", 3 * kPi / 2, 0, {0, 4}, {10, 0}, 1, 1},
      {"lower left", kPi, 3 * kPi / 2, {-10, 0}, {0, 4}, -1, 1},
  };
  const int cx = 100, cy = 50;
  for (const ArcCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = GraphicsScreen();
    pc::DrawArc(*v, cx, cy, 10, c.start, c.end, true);
    const PixelSet lit = LitPixels(*v);
    EXPECT_TRUE(lit.count({cx + c.first.first, cy + c.first.second}));
    EXPECT_TRUE(lit.count({cx + c.last.first, cy + c.last.second}));
    EXPECT_TRUE(Connected(lit, {cx + c.first.first, cy + c.first.second}));
    for (auto [x, y] : lit) {
      const int dx = x - cx, dy = y - cy;
      EXPECT_GE(dx * c.sx, 0) << x << "," << y;
      EXPECT_GE(dy * c.sy, 0) << x << "," << y;
      // Within rounding of the ellipse.
      double nearest = 1e9;
      for (int i = 0; i <= 2000; ++i) {
        const double t = i * (2 * std::numbers::pi) / 2000;
        nearest = std::min(
            nearest, std::hypot(dx - 10 * std::cos(t), dy + 10 * pc::kArcAspect * std::sin(t)));
      }
      EXPECT_LE(nearest, 0.75) << x << "," << y;
      // Thin: no pixel is the corner of an L between two touching pixels.
      const bool l_corner = (lit.count({x + 1, y}) || lit.count({x - 1, y})) &&
                            (lit.count({x, y + 1}) || lit.count({x, y - 1}));
      EXPECT_FALSE(l_corner) << x << "," << y;
    }
  }
}

TEST(Arc, GoesCounterClockwiseThroughZeroWhenTheEndIsBelowTheStart) {
  auto v = GraphicsScreen();
  const int cx = 300, cy = 100;
  // From straight up the long way round to the right: three quarters, the
  // upper right quarter left out.
  pc::DrawArc(*v, cx, cy, 40, kPi / 2, 0, true);
  const int r = 40,
            ry =
                static_cast<int>(std::lround(40 * pc::kArcAspect * std::sin(std::numbers::pi / 4)));
  const int rx = static_cast<int>(std::lround(r * std::cos(std::numbers::pi / 4)));
  EXPECT_TRUE(v->pixel(cx - rx, cy - ry));
  EXPECT_TRUE(v->pixel(cx - rx, cy + ry));
  EXPECT_TRUE(v->pixel(cx + rx, cy + ry));
  EXPECT_FALSE(v->pixel(cx + rx, cy - ry));
  EXPECT_TRUE(v->pixel(cx - r, cy));
  EXPECT_TRUE(v->pixel(cx, cy + 17));
  EXPECT_TRUE(Connected(LitPixels(*v), {cx, cy - 17}));
}

TEST(Image, WordsHoldSizeThenRowsOfWholeBytesLeftmostPixelInBitSeven) {
  auto v = GraphicsScreen();
  v->SetPixel(100, 50, true);
  v->SetPixel(109, 50, true);
  v->SetPixel(101, 51, true);
  v->SetPixel(110, 50, true);  // just outside the rectangle
  std::vector<std::int16_t> words(5, 0x5555);
  // Corners given in either order.
  pc::GetImage(*v, 109, 51, 100, 50, words);
  // Bytes: row 0 80h 40h, row 1 40h 00h; even bytes in the low half.
  EXPECT_EQ(words, (std::vector<std::int16_t>{10, 2, 0x4080, 0x0040, 0x5555}));
  EXPECT_EQ(pc::ImageWords(10, 2), 4u);
  // The logo's figure, 51 x 29, fits its 215 words.
  EXPECT_EQ(pc::ImageWords(51, 29), 104u);
}

TEST(Image, PutXorTogglesTheImagePixelsOnlyAndTwiceRestores) {
  auto v = GraphicsScreen();
  for (int i = 0; i < 40; ++i) v->SetPixel(200 + i, 100 + i % 7, true);
  std::vector<std::int16_t> words(pc::ImageWords(51, 29));
  pc::GetImage(*v, 200, 100, 250, 128, words);
  const PixelSet before = LitPixels(*v);
  pc::PutImageXor(*v, 200, 100, words);
  EXPECT_TRUE(LitPixels(*v).empty());
  pc::PutImageXor(*v, 200, 100, words);
  EXPECT_EQ(LitPixels(*v), before);

  // Padding bits past the width are not drawn: a 3-pixel-wide image whose
  // byte is all ones changes 3 pixels only.
  auto w = GraphicsScreen();
  const std::vector<std::int16_t> ones{3, 1, static_cast<std::int16_t>(0x00FF)};
  pc::PutImageXor(*w, 10, 10, ones);
  EXPECT_EQ(LitPixels(*w), (PixelSet{{10, 10}, {11, 10}, {12, 10}}));
}

TEST(Image, RefusesShortBuffersAndRectanglesOffTheBitmap) {
  auto v = GraphicsScreen();
  std::vector<std::int16_t> small(103);
  const auto number = [](auto&& f) {
    try {
      f();
    } catch (const pc::RuntimeError& e) {
      return e.number();
    }
    return 0;
  };
  EXPECT_EQ(number([&] { pc::GetImage(*v, 320, 90, 370, 118, small); }), 5);
  std::vector<std::int16_t> words(215);
  EXPECT_EQ(number([&] { pc::GetImage(*v, 600, 0, 640, 10, words); }), 5);
  EXPECT_EQ(number([&] { pc::GetImage(*v, 0, -1, 10, 10, words); }), 5);
  pc::GetImage(*v, 320, 90, 370, 118, words);
  EXPECT_EQ(number([&] { pc::PutImageXor(*v, 600, 0, words); }), 5);
  EXPECT_EQ(number([&] { pc::PutImageXor(*v, 320, 90, small); }), 5);
}

}  // namespace
}  // namespace quillon
