// One input cycle of the main menu: cursor keys move the bar, ENTER, a digit
// or a left click on an item chooses; the mouse is checked after every poll.
#include "menu/menu.hpp"
#include "menu/menu_state.hpp"
#include "screens/keyboard.hpp"
#include "screens/mouse_interface.hpp"
#include "screens/program.hpp"

namespace quillon {

namespace {

constexpr int kCursorUp = 72;
constexpr int kCursorDown = 80;
constexpr int kDigitOne = 49;
constexpr int kDigitSix = 54;
constexpr double kButtonPause = 0.3;

}  // namespace

void MenuNavigate(Program& p) {
  MenuState& menu = p.menu;
  for (;;) {
    FlushKeyboard(p);
    menu.MenuDone = p.startup.False;
    menu.BarMoved = 0;
    p.keys.KeyString.clear();
    p.mouse.MouseRow = 0;
    p.mouse.MouseColumn = 0;
    MouseShow(p);

    while (p.keys.KeyString.empty()) {
      p.keys.KeyString = p.rt.Inkey();
      MenuMouseCheck(p);
    }

    // An extended key counts by its scan code, so plain and extended keys
    // share one code space ("P" moves like cursor down, Alt+N like "1").
    menu.KeyCode = static_cast<std::int16_t>(
        Len(p.keys.KeyString) == 1 ? Asc(p.keys.KeyString) : Asc(Mid(p.keys.KeyString, 2, 1)));
    const int code = menu.KeyCode;
    if (code == p.startup.ReturnKey) {
      menu.MenuDone = p.startup.True;
    } else if (code == kCursorDown) {
      if (menu.MenuSelection < 6) ++menu.MenuSelection;
      menu.BarMoved = 1;
    } else if (code == kCursorUp) {
      if (menu.MenuSelection > 1) --menu.MenuSelection;
      menu.BarMoved = 1;
    } else if (code >= kDigitOne && code <= kDigitSix) {
      menu.MenuSelection = static_cast<std::int16_t>(code - kDigitOne + 1);
      menu.MenuDone = p.startup.True;
    }

    if (menu.BarMoved != 0 || menu.MenuDone == p.startup.True) {
      MouseHide(p);
      return;
    }
  }
}

void MenuMouseCheck(Program& p) {
  MouseState& mouse = p.mouse;
  MenuState& menu = p.menu;
  if (mouse.MouseWanted == 0) return;
  MouseRead(p, mouse.MouseButtons, mouse.MouseVertical, mouse.MouseHorizontal);
  if (mouse.MouseButtons <= 0) return;

  if (mouse.MouseButtons == 1) {
    mouse.MouseRow = static_cast<std::int16_t>(mouse.MouseVertical / 8 + 1);
    mouse.MouseColumn = static_cast<std::int16_t>(mouse.MouseHorizontal / 8 + 1);
    if (mouse.MouseColumn > 30 && mouse.MouseColumn < 60) {
      menu.MenuSelection = static_cast<std::int16_t>(mouse.MouseRow - 9);
      if (menu.MenuSelection < 1 || menu.MenuSelection > 6) menu.MenuSelection = 0;
      p.keys.KeyString = Chr(48 + menu.MenuSelection);
    }
    if (menu.MenuSelection == 0) p.keys.KeyString.clear();
  } else if (mouse.MouseButtons == 2) {
    // Back to the middle of the screen (row 13, column 41), and an ESC, which
    // the menu ignores.
    MouseSetPosition(p, 100, 320);
    p.keys.KeyString = Chr(p.startup.EscapeKey);
  }
  p.rt.Pause(kButtonPause);
}

}  // namespace quillon
