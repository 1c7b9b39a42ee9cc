/*
 * Turns lines, arcs and saved rectangles into single pixel reads and writes on the video bitmap.
 * An arc is first collected as a list of points, and the line routine bridges any gap left in it.
 * Saving and putting back share one word layout through the byte helpers. Both check corners and
 * buffer size before they touch a pixel or a word, so a refused call changes nothing.
 */
#include "pc/graphics.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "pc/error.hpp"
#include "pc/exact_math.hpp"

namespace quillon::pc {
namespace {

[[noreturn]] void Illegal() {
  throw RuntimeError(err::kIllegalFunctionCall);
}

struct Point {
  int x, y;
  bool operator==(const Point&) const = default;
};

bool Touching(Point a, Point b) {
  return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1;
}

bool Inside(int x, int y) {
  return x >= 0 && x < Video::kWidth && y >= 0 && y < Video::kHeight;
}

int RowBytes(int width) {
  return (width + 7) / 8;
}

// Skips the two size words. The unsigned cast keeps the sign of a word out of the shifted high
// byte.
std::uint8_t ImageByte(const std::vector<std::int16_t>& words, std::size_t k) {
  const auto w = static_cast<std::uint16_t>(words[2 + k / 2]);
  return static_cast<std::uint8_t>(k % 2 == 0 ? w & 0xFF : w >> 8);
}

// Replaces one half of the word and keeps the other, so an image with an odd byte count leaves the
// last high byte as it was.
void SetImageByte(std::vector<std::int16_t>& words, std::size_t k, std::uint8_t b) {
  auto w = static_cast<std::uint16_t>(words[2 + k / 2]);
  w = k % 2 == 0 ? static_cast<std::uint16_t>((w & 0xFF00) | b)
                 : static_cast<std::uint16_t>((w & 0x00FF) | (b << 8));
  words[2 + k / 2] = static_cast<std::int16_t>(w);
}

}  // namespace

void DrawLine(Video& video, int x1, int y1, int x2, int y2, bool on) {
  // dy is kept negative so that one error term serves both axes. From (0, 0) to (4, 2) error
  // starts at 4 - 2 = 2, and the pixels are (0, 0), (1, 1), (2, 1), (3, 2), (4, 2).
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  int x = x1, y = y1;
  for (;;) {
    video.SetPixel(x, y, on);
    if (x == x2 && y == y2) break;
    // Taken before either step, so both tests judge the same error; when both pass, the step is
    // diagonal.
    const int e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y += sy;
    }
  }
}

void DrawArc(Video& video, int cx, int cy, double radius, double start, double end, bool on) {
  constexpr double kTurn = 2 * std::numbers::pi;
  const double rx = radius, ry = radius * kArcAspect;
  double span = end - start;
  // From 3 pi/2 to pi/2 the span is -pi + 2 pi = pi. Equal angles give a span of 0 and a single
  // pixel.
  if (span < 0) span += kTurn;
  // Steps of at most half a pixel along either axis, so that neighbouring
  // samples land on the same or on touching pixels.
  const int steps = std::max(1, static_cast<int>(std::ceil(span * std::max(rx, ry) * 2)));
  std::vector<Point> chain;
  for (int i = 0; i <= steps; ++i) {
    const double t = start + span * i / steps;
    double sine = 0, cosine = 0;
    SinCos(t, sine, cosine);
    const Point p{cx + static_cast<int>(RoundHalfAway(rx * cosine)),
                  cy - static_cast<int>(RoundHalfAway(ry * sine))};
    if (!chain.empty() && chain.back() == p) continue;
    // A corner pixel between two touching neighbours makes the curve thick;
    // leave it out (never the first point).
    if (chain.size() >= 2 && Touching(chain[chain.size() - 2], p)) chain.pop_back();
    chain.push_back(p);
  }
  // Drawing waits for the whole chain, because a point already added can still be dropped by the
  // next one.
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (i > 0 && !Touching(chain[i - 1], chain[i]))
      DrawLine(video, chain[i - 1].x, chain[i - 1].y, chain[i].x, chain[i].y, on);
    else
      video.SetPixel(chain[i].x, chain[i].y, on);
  }
}

std::size_t ImageWords(int width, int height) {
  // 10 x 3 pixels take 2 bytes a row, 6 bytes in all, so 2 + 3 = 5 words.
  const std::size_t bytes = static_cast<std::size_t>(RowBytes(width)) * height;
  return 2 + (bytes + 1) / 2;
}

void GetImage(const Video& video, int x1, int y1, int x2, int y2,
              std::vector<std::int16_t>& words) {
  if (!Inside(x1, y1) || !Inside(x2, y2)) Illegal();
  const int left = std::min(x1, x2), top = std::min(y1, y2);
  const int width = std::abs(x2 - x1) + 1, height = std::abs(y2 - y1) + 1;
  if (words.size() < ImageWords(width, height)) Illegal();
  words[0] = static_cast<std::int16_t>(width);
  words[1] = static_cast<std::int16_t>(height);
  const int row_bytes = RowBytes(width);
  for (int y = 0; y < height; ++y) {
    for (int b = 0; b < row_bytes; ++b) {
      std::uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const int x = b * 8 + bit;
        if (x < width && video.pixel(left + x, top + y))
          byte |= static_cast<std::uint8_t>(0x80 >> bit);
      }
      SetImageByte(words, static_cast<std::size_t>(y) * row_bytes + b, byte);
    }
  }
}

void PutImageXor(Video& video, int x, int y, const std::vector<std::int16_t>& words) {
  if (words.size() < 2) Illegal();
  const int width = words[0], height = words[1];
  // The size comes from the buffer, so it is tested for being positive before it enters the
  // unsigned size calculation.
  if (width < 1 || height < 1 || words.size() < ImageWords(width, height)) Illegal();
  if (!Inside(x, y) || !Inside(x + width - 1, y + height - 1)) Illegal();
  const int row_bytes = RowBytes(width);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const std::uint8_t byte =
          ImageByte(words, static_cast<std::size_t>(row) * row_bytes + col / 8);
      // A set bit flips the screen pixel and a clear bit leaves it, so putting the same image
      // twice in one place restores the screen.
      if (byte & (0x80 >> (col % 8)))
        video.SetPixel(x + col, y + row, !video.pixel(x + col, y + row));
    }
  }
}

}  // namespace quillon::pc
