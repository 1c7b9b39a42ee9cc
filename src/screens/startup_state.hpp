// The start-up values: set once by the program's start-up and read by the
// frames, the title and every prompt that compares a key code.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quillon {

struct StartupState {
  std::string TitleText;
  std::array<std::string, 6> PresentationLines;  // entries 1..5
  std::int16_t SkipTitle = 0;
  std::int16_t HdMode = 0;
  std::string CommandTail;
  float ScreenWidth = 0;
  float Pi = 0;
  // Named constants of the program: whole numbers, so that comparing a key
  // code or a flag with them is exact.
  static constexpr std::int16_t EscapeKey = 27;
  static constexpr std::int16_t ReturnKey = 13;
  static constexpr std::int16_t False = 0;
  static constexpr std::int16_t True = 1;
};

}  // namespace quillon
