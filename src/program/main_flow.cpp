#include "program/main_flow.hpp"

#include <new>
#include <optional>

#include "menu/menu.hpp"
#include "menu/menu_state.hpp"
#include "program/error_screen.hpp"
#include "screens/config_files.hpp"
#include "screens/program.hpp"
#include "title/title_sequence.hpp"

namespace quillon {

const std::array<const char*, 8> kDataText = {
    "Tinkerwell Software",
    "Makers of clear and careful medical teaching tools",  // 50 characters
    "presents a training system for advanced cardiac life support...",
    "Written by Dr. Ilsa Mareck",             // 26 characters
    "(c) 1991 Tinkerwell. All rights kept.",  // 37 characters
    "Change Monitor Type",
    "Change Printer Type",
    "EXIT to DOS",
};

void SetStartupState(Program& p) {
  StartupState& s = p.startup;
  s.TitleText = "Quillon!";
  p.mouse.MouseWanted = 1;
  // The named constants (ESC 27, RETURN 13, False 0, True 1) are fixed in
  // StartupState.
  p.menu.MenuDone = 0;
  s.Pi = 3.1416f;
  s.ScreenWidth = 80;
  for (int i = 1; i <= 5; ++i) s.PresentationLines[i] = kDataText[i - 1];
}

bool IsHdCommand(std::string_view tail) {
  return Upper(tail) == "HD";
}

void Startup(Program& p) {
  SetStartupState(p);
  StartupState& s = p.startup;
  s.HdMode = 0;
  s.SkipTitle = 0;
  s.CommandTail = p.rt.CommandTail();
  if (IsHdCommand(s.CommandTail)) {
    s.HdMode = 1;
  } else {
    RunTitleSequence(p);
  }
  for (int i = 4; i <= 6; ++i) p.menu.MenuItems[i] = kDataText[i + 1];
  LoadConfig(p);
}

int MainFlow(Program& p) {
  // The handler is in force from the first step: an error anywhere, at
  // start-up too, unwinds to here, shows the error screen and starts a new
  // menu pass. The stack is empty again each time, so any number of errors
  // costs what one does.
  // Running out of memory is error 7 (out of memory), as any other.
  std::optional<int> error;
  try {
    Startup(p);
    if (p.startup.HdMode == 1) return 0;
  } catch (const RuntimeError& e) {
    error = e.number();
  } catch (const std::bad_alloc&) {
    error = err::kOutOfMemory;
  }
  for (;;) {
    if (error) {
      p.rt.EnterErrorState();
      try {
        ErrorScreen(p, *error);
        p.rt.Resume();
      } catch (const RuntimeError& e) {
        throw FatalError{e.number()};
      } catch (const std::bad_alloc&) {
        throw FatalError{err::kOutOfMemory};
      }
      error.reset();
    }
    try {
      MainMenu(p);
    } catch (const RuntimeError& e) {
      error = e.number();
    } catch (const std::bad_alloc&) {
      error = err::kOutOfMemory;
    }
  }
}

}  // namespace quillon
