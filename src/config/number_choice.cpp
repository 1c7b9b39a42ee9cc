// The prompt for one of the digits 1 to 3: typed, or clicked on a row of
// three buttons; ESC or the second mouse button backs out.
#include <cmath>

#include "config/choice_state.hpp"
#include "config/config.hpp"
#include "screens/mouse_interface.hpp"
#include "screens/program.hpp"

namespace quillon {

namespace {

constexpr const char* kButtonRowText = " < 1 > < 2 > < 3 >";
constexpr int kZoneWidth = 6;
// Where the first button's digit stands in the row.
constexpr int kFirstDigitOffset = 3;
constexpr double kButtonPause = 0.3;

}  // namespace

void ChooseNumber(Program& p) {
  Runtime& rt = p.rt;
  KeyState& keys = p.keys;
  ChoiceState& choice = p.choice;
  MouseState& mouse = p.mouse;
  const std::string escape = Chr(p.startup.EscapeKey);

  rt.Locate(choice.ChoiceRow, choice.ChoiceColumn);
  rt.PrintLine(kButtonRowText);
  rt.Focus(choice.ChoiceRow, choice.ChoiceColumn + kFirstDigitOffset);
  MouseShow(p);
  keys.KeyString.clear();

  while (keys.KeyString != "1" && keys.KeyString != "2" && keys.KeyString != "3" &&
         keys.KeyString != escape) {
    keys.KeyString = rt.Inkey();
    MouseRead(p, mouse.MouseButtons, mouse.MouseVertical, mouse.MouseHorizontal);
    if (mouse.MouseButtons > 0) {
      if (mouse.MouseButtons == 1) {
        mouse.MouseRow = static_cast<std::int16_t>(mouse.MouseVertical / 8 + 1);
        mouse.MouseColumn = static_cast<std::int16_t>(mouse.MouseHorizontal / 8 + 1);
        if (mouse.MouseRow == choice.ChoiceRow) {
          // Each zone is six columns wide and begins at the blank before
          // its "<"; columns left of the row give codes below "1".
          const double zone =
              std::floor(static_cast<double>(mouse.MouseColumn - choice.ChoiceColumn) / kZoneWidth);
          keys.KeyString = Chr(49 + static_cast<int>(zone));
        }
      } else if (mouse.MouseButtons == 2) {
        keys.KeyString = escape;
      }
      rt.Pause(kButtonPause);
    }
  }

  MouseHide(p);
  rt.Locate(choice.ChoiceRow, choice.ChoiceColumn);
  rt.Print(keys.KeyString);
  rt.Print(Space(24));
  rt.EndLine();
}

}  // namespace quillon
