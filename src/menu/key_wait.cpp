// The prompt that waits for RETURN, ESC or any mouse button.
#include "menu/menu.hpp"

namespace quillon {

void WaitForReturn(Program& p) {
  MenuState& menu = p.menu;
  const std::string enter = Chr(static_cast<int>(p.startup.ReturnKey));
  const std::string escape = Chr(static_cast<int>(p.startup.EscapeKey));
  // The prompt's own mouse variables; the menu's mouse state stays as it is.
  std::int16_t buttons = 0, vertical = 0, horizontal = 0;

  FlushKeyboard(p);
  menu.WaitKey.clear();
  MouseShow(p);
  while (menu.WaitKey != enter && menu.WaitKey != escape) {
    menu.WaitKey = p.rt.Inkey();
    MouseRead(p, buttons, vertical, horizontal);
    if (buttons > 0) menu.WaitKey = enter;
  }
  MouseHide(p);
}

}  // namespace quillon
