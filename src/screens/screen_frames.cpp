// The double-line frames every text screen sits in: the menu frame with its
// title bar, and the plain dialog frame of the selection screens.
#include "screens/screen_frames.hpp"

#include "screens/mouse_interface.hpp"
#include "screens/program.hpp"

namespace quillon {

namespace {

constexpr int kTopLeft = 201;
constexpr int kTopRight = 187;
constexpr int kBottomLeft = 200;
constexpr int kBottomRight = 188;
constexpr int kHorizontal = 205;
constexpr int kVertical = 186;
constexpr int kTeeLeft = 204;
constexpr int kTeeRight = 185;

constexpr int kLastFrameRow = 23;

void PutAt(Runtime& rt, int row, int col, int code) {
  rt.Locate(row, col);
  rt.Print(Chr(code));
}

void HorizontalLine(Runtime& rt, int row, int last_col) {
  for (int col = 2; col <= last_col - 1; ++col) PutAt(rt, row, col, kHorizontal);
}

void Sides(Runtime& rt, int right_col) {
  for (int row = 2; row <= kLastFrameRow - 1; ++row) {
    PutAt(rt, row, 1, kVertical);
    PutAt(rt, row, right_col, kVertical);
  }
}

}  // namespace

void DrawMenuFrame(Program& p) {
  Runtime& rt = p.rt;
  rt.Screen(0);
  rt.Color(15, 0);
  rt.Cls();
  rt.Width(80);
  rt.Color(15, 0);

  PutAt(rt, 1, 80, kTopRight);
  PutAt(rt, 1, 1, kTopLeft);
  rt.Locate(2, 2);
  rt.Print(Space(78));
  HorizontalLine(rt, 1, 80);
  Sides(rt, 80);
  PutAt(rt, kLastFrameRow, 80, kBottomRight);
  PutAt(rt, kLastFrameRow, 1, kBottomLeft);
  HorizontalLine(rt, kLastFrameRow, 80);

  // The separator under the title bar replaces the sides on row 3.
  PutAt(rt, 3, 1, kTeeLeft);
  PutAt(rt, 3, 80, kTeeRight);
  HorizontalLine(rt, 3, 80);

  rt.Locate(2, 40 - Len(p.startup.TitleText) / 2);
  rt.PrintLine(p.startup.TitleText);
}

void DrawDialogFrame(Program& p) {
  Runtime& rt = p.rt;
  const int width = CInt(p.startup.ScreenWidth);
  rt.Screen(0);
  rt.Cls();
  rt.Width(width);

  PutAt(rt, 1, width, kTopRight);
  PutAt(rt, 1, 1, kTopLeft);
  HorizontalLine(rt, 1, width);
  Sides(rt, width);
  PutAt(rt, kLastFrameRow, width, kBottomRight);
  PutAt(rt, kLastFrameRow, 1, kBottomLeft);
  HorizontalLine(rt, kLastFrameRow, width);

  MouseSetup(p);
}

}  // namespace quillon
