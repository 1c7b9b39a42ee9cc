// The prompt for one of the digits 1 to 3: typed, or clicked on a row of
// three buttons; ESC or the second mouse button backs out.
#include <cmath>

#include "config/config.hpp"
#include "menu/menu.hpp"

namespace quillon {

namespace {

constexpr const char* kButtonRowText = " < 1 > < 2 > < 3 >";
constexpr int kZoneWidth = 6;
constexpr double kButtonPause = 0.3;

}  // namespace

void ChooseNumber(Program& p) {
  Runtime& rt = p.rt;
  MenuState& menu = p.menu;
  MouseState& mouse = p.mouse;
  const std::string escape = Chr(static_cast<int>(p.startup.EscapeKey));

  rt.Locate(menu.ChoiceRow, menu.ChoiceColumn);
  rt.PrintLine(kButtonRowText);
  MouseShow(p);
  menu.KeyString.clear();

  while (menu.KeyString != "1" && menu.KeyString != "2" && menu.KeyString != "3" &&
         menu.KeyString != escape) {
    menu.KeyString = rt.Inkey();
    MouseRead(p, mouse.MouseButtons, mouse.MouseVertical, mouse.MouseHorizontal);
    if (mouse.MouseButtons > 0) {
      if (mouse.MouseButtons == 1) {
        mouse.MouseRow = static_cast<std::int16_t>(mouse.MouseVertical / 8 + 1);
        mouse.MouseColumn = static_cast<std::int16_t>(mouse.MouseHorizontal / 8 + 1);
        if (mouse.MouseRow == menu.ChoiceRow) {
          // Each zone is six columns wide and begins at the blank before
          // its "<"; columns left of the row give codes below "1".
          const double zone =
              std::floor(static_cast<double>(mouse.MouseColumn - menu.ChoiceColumn) / kZoneWidth);
          menu.KeyString = Chr(49 + static_cast<int>(zone));
        }
      } else if (mouse.MouseButtons == 2) {
        menu.KeyString = escape;
      }
      rt.Pause(kButtonPause);
    }
  }

  MouseHide(p);
  rt.Locate(menu.ChoiceRow, menu.ChoiceColumn);
  rt.Print(menu.KeyString);
  rt.Print(Space(24));
  rt.EndLine();
}

}  // namespace quillon
