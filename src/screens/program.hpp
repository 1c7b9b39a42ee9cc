// The program context every routine receives by reference: the run-time
// services and the state of the program. The state shared by several
// screens is declared here below them; the menu and the selection screens
// declare their own state, which the context only refers to.
#pragma once

#include <cstdint>

#include "screens/config_record.hpp"
#include "screens/keyboard.hpp"
#include "screens/mouse_interface.hpp"
#include "screens/startup_state.hpp"
#include "services/runtime.hpp"

namespace quillon {

struct MenuState;    // menu/menu_state.hpp
struct ChoiceState;  // config/choice_state.hpp

struct Program {
  Program(Runtime& runtime, MenuState& menu_state, ChoiceState& choice_state)
      : rt(runtime), menu(menu_state), choice(choice_state) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Runtime& rt;
  StartupState startup;
  ConfigRecord config;
  KeyState keys;
  MouseState mouse;
  MenuState& menu;
  ChoiceState& choice;
  std::int16_t ErrorCode = 0;
};

}  // namespace quillon
