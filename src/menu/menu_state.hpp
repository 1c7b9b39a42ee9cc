// The main menu's state.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quillon {

struct MenuState {
  std::array<std::string, 7> MenuItems;  // entries 1..6; 0 stays empty
  std::int16_t MenuSelection = 0;
  std::int16_t MenuDone = 0;
  std::int16_t KeyCode = 0;
  std::int16_t BarMoved = 0;
};

}  // namespace quillon
