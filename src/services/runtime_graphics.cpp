// The graphics services of mode 2. Coordinates are pixels: the only window
// the program sets is the pixel window (0, 0)-(639, 199), y downward, which
// is also the mapping before any window is set.
#include <algorithm>

#include "pc/graphics.hpp"
#include "pc/machine.hpp"
#include "services/runtime.hpp"

namespace quillon {
namespace {

// Largest angle an arc takes: a full turn, with room for a turn computed
// from a rounded pi such as 3.1416.
constexpr double kMaxAngle = 6.2832 + 1e-6;

void RequireGraphics(const pc::Machine& m) {
  if (!m.video.graphics()) throw RuntimeError(err::kIllegalFunctionCall);
}

}  // namespace

void Runtime::Window(int x1, int y1, int x2, int y2) {
  Active();
  RequireGraphics(m_);
  const bool pixels = std::min(x1, x2) == 0 && std::max(x1, x2) == pc::Video::kWidth - 1 &&
                      std::min(y1, y2) == 0 && std::max(y1, y2) == pc::Video::kHeight - 1;
  if (!pixels) throw RuntimeError(err::kIllegalFunctionCall);
}

void Runtime::PSet(int x, int y) {
  Active();
  RequireGraphics(m_);
  m_.video.SetPixel(x, y, true);
  pen_x_ = x;
  pen_y_ = y;
}

void Runtime::Line(int x1, int y1, int x2, int y2) {
  Active();
  RequireGraphics(m_);
  pc::DrawLine(m_.video, x1, y1, x2, y2, true);
  pen_x_ = x2;
  pen_y_ = y2;
}

void Runtime::LineRelative(int dx, int dy, int colour) {
  Active();
  RequireGraphics(m_);
  if (colour < 0 || colour > 1) throw RuntimeError(err::kIllegalFunctionCall);
  const int x = pen_x_ + dx, y = pen_y_ + dy;
  pc::DrawLine(m_.video, pen_x_, pen_y_, x, y, colour == 1);
  pen_x_ = x;
  pen_y_ = y;
}

void Runtime::Arc(int cx, int cy, double radius, double start, double end) {
  Active();
  RequireGraphics(m_);
  const auto angle_ok = [](double a) { return a >= 0 && a <= kMaxAngle; };
  if (!(radius >= 0) || !angle_ok(start) || !angle_ok(end))
    throw RuntimeError(err::kIllegalFunctionCall);
  pc::DrawArc(m_.video, cx, cy, radius, start, end, true);
  // As after a circle in PC BASIC, the centre is the last point referenced.
  pen_x_ = cx;
  pen_y_ = cy;
}

void Runtime::GetRect(int x1, int y1, int x2, int y2, std::vector<std::int16_t>& buffer) {
  Active();
  RequireGraphics(m_);
  pc::GetImage(m_.video, x1, y1, x2, y2, buffer);
}

void Runtime::PutXor(int x, int y, const std::vector<std::int16_t>& buffer) {
  Active();
  RequireGraphics(m_);
  pc::PutImageXor(m_.video, x, y, buffer);
}

}  // namespace quillon
