// The prompt that waits for RETURN, ESC or any mouse button.
#include "screens/key_wait.hpp"

#include "screens/keyboard.hpp"
#include "screens/mouse_interface.hpp"
#include "screens/program.hpp"

namespace quillon {

void WaitForReturn(Program& p) {
  KeyState& keys = p.keys;
  const std::string enter = Chr(p.startup.ReturnKey);
  const std::string escape = Chr(p.startup.EscapeKey);
  // The prompt's own mouse variables; the menu's mouse state stays as it is.
  std::int16_t buttons = 0, vertical = 0, horizontal = 0;

  FlushKeyboard(p);
  keys.WaitKey.clear();
  MouseShow(p);
  while (keys.WaitKey != enter && keys.WaitKey != escape) {
    keys.WaitKey = p.rt.Inkey();
    MouseRead(p, buttons, vertical, horizontal);
    if (buttons > 0) keys.WaitKey = enter;
  }
  MouseHide(p);
}

}  // namespace quillon
