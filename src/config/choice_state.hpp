// Where the number-choice prompt puts its row of buttons.
#pragma once

#include <cstdint>

namespace quillon {

struct ChoiceState {
  std::int16_t ChoiceRow = 0;
  std::int16_t ChoiceColumn = 0;
};

}  // namespace quillon
