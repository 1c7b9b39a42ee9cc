// The typewriter: one title line shown a character at a time with a click,
// cut short by any key.
#include "title/title_sequence.hpp"

namespace quillon {

void TypeText(Program& p, const std::string& text, int row, int margin) {
  Runtime& rt = p.rt;
  int n = Len(text);
  for (int i = 1; i <= n; ++i) {
    rt.Locate(row, margin + i);
    const std::string ch = Mid(text, i, 1);
    rt.PrintLine(ch);
    rt.Focus(row, margin + i);  // the letter just typed
    if (ch != " ") rt.Play("t240l64n84");
    rt.Pause(0.04);
    if (!rt.Inkey().empty()) {
      p.startup.SkipTitle = 1;
      i = n;
    }
  }
  rt.Pause(0.5);
}

}  // namespace quillon
