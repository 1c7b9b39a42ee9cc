// The title presentation: the distributor's lines, the product title, the
// logo, the credit and rights lines, then a clear screen.
#include "title/title_sequence.hpp"

namespace quillon {

void RunTitleSequence(Program& p) {
  Runtime& rt = p.rt;
  StartupState& s = p.startup;
  const auto& lines = s.PresentationLines;
  rt.Screen(2);
  rt.Window(0, 0, 639, 199);
  rt.Pause(1);
  TypeText(p, lines[1], 1, 5);
  if (s.SkipTitle == 0) TypeText(p, lines[2], 2, 5);
  if (s.SkipTitle == 0) TypeText(p, lines[3], 3, 5);
  if (s.SkipTitle == 0) rt.Pause(1);
  if (s.SkipTitle == 0) {
    rt.Locate(7, 41 - Len(s.TitleText) / 2);
    rt.PrintLine(s.TitleText);
  }
  if (s.SkipTitle == 0) rt.Pause(1);
  if (s.SkipTitle == 0) DrawLogo(p);
  if (s.SkipTitle == 0) TypeText(p, lines[4], 20, 27);
  if (s.SkipTitle == 0) TypeText(p, lines[5], 21, 22);
  if (s.SkipTitle == 0) rt.Pause(2);
  rt.Cls();
}

}  // namespace quillon
