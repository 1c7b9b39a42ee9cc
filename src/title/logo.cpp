// The distributor's logo: a frame with rounded corners, the lettering, a
// divider and a small zig-zag figure that blinks in two bursts.
#include <cstdint>
#include <vector>

#include "title/title_sequence.hpp"

namespace quillon {
namespace {

// The figure's rectangle, both corners included (51 x 29 pixels).
constexpr int kFigureLeft = 320, kFigureTop = 90, kFigureRight = 370, kFigureBottom = 118;

void DrawFrame(Runtime& rt, float pi) {
  const int left = 243, top = 68, width = 160, height = 54;
  rt.Line(left + 10, top, left + width - 10, top);
  rt.Arc(left + 10, top + 5, 10, pi / 2, pi);
  rt.Line(left, top + 5, left, top + height - 5);
  rt.Arc(left + width - 10, top + 5, 10, 0, pi / 2);
  rt.Line(left + 10, top + height, left + width - 10, top + height);
  rt.Arc(left + width - 10, top + height - 5, 10, 3 * pi / 2, 0);
  rt.Line(left + width, top + 5, left + width, top + height - 5);
  rt.Arc(left + 10, top + height - 5, 10, pi, 3 * pi / 2);
  rt.Line(left + 10, top + 21, left + width - 10, top + 21);
}

void DrawFigure(Runtime& rt) {
  rt.PSet(350, 90);
  PlotTurtleString(rt, "m-18,+8m+16,-8m-3,+0m-14,+8m+14,+4m-10,+4m+8,+3m-18,+7");
  rt.PSet(345, 92);
  PlotTurtleString(rt, "m+4,+5m-2,-5m+2,+5m+8,+1m+2,+3");
  rt.Line(337, 93, 327, 94);
  rt.PSet(335, 100);
  PlotTurtleString(rt, "m-10,+2m+4,+2m-6,+2");
  rt.Line(338, 112, 342, 115);
}

}  // namespace

void DrawLogo(Program& p) {
  Runtime& rt = p.rt;
  // 4 + 30 x ((7 + 50) div 8) = 214 is the upper index.
  std::vector<std::int16_t> LogoBuffer(215);
  rt.Locate(10, 34);
  rt.PrintLine(" Tinkerwell");
  rt.Locate(11, 34);
  rt.PrintLine("S o f t w a r e");
  DrawFrame(rt, p.startup.Pi);
  rt.Pause(0.75);
  DrawFigure(rt);
  rt.GetRect(kFigureLeft, kFigureTop, kFigureRight, kFigureBottom, LogoBuffer);
  // The first burst pauses after each put, the second before it.
  for (int i = 0; i < 16; ++i) {
    rt.PutXor(kFigureLeft, kFigureTop, LogoBuffer);
    rt.Pause(0.06);
  }
  rt.Pause(0.4);
  for (int i = 0; i < 10; ++i) {
    rt.Pause(0.06);
    rt.PutXor(kFigureLeft, kFigureTop, LogoBuffer);
  }
  rt.Pause(0.5);
}

}  // namespace quillon
