// The program's shared state, gathered in one context that every routine
// receives by reference.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "config/config_record.hpp"
#include "shell/runtime.hpp"

namespace quillon {

struct MouseState {
  std::int16_t MouseWanted = 0;
  std::int16_t MousePresent = 0;
  std::int16_t MouseButtonCount = 0;
  std::int16_t MouseButtons = 0;
  std::int16_t MouseVertical = 0;
  std::int16_t MouseHorizontal = 0;
  std::int16_t MouseRow = 0;
  std::int16_t MouseColumn = 0;
};

struct MenuState {
  std::array<std::string, 7> MenuItems;  // entries 1..6; 0 stays empty
  std::int16_t MenuSelection = 0;
  std::int16_t MenuDone = 0;
  std::string KeyString;
  std::int16_t KeyCode = 0;
  std::int16_t BarMoved = 0;
  std::int16_t ChoiceRow = 0;
  std::int16_t ChoiceColumn = 0;
  std::string WaitKey;
};

struct StartupState {
  std::string TitleText;
  std::array<std::string, 6> PresentationLines;  // entries 1..5
  // TypeText sets this to 1 when a key arrives. RunTitleSequence tests it before each step after
  // the first line, so only the closing Cls still runs; neither sets it back to 0.
  std::int16_t SkipTitle = 0;
  std::int16_t HdMode = 0;
  std::string CommandTail;
  float ScreenWidth = 0;
  // Must be set before DrawLogo, which derives the corner arcs' angles from it.
  float Pi = 0;
  // Named constants of the program.
  float EscapeKey = 0;
  float ReturnKey = 0;
  float False = 0;
  float True = 0;
};

// Holds the Runtime by reference, so that object must outlive this one. Routines take Program by
// reference too, which is how a change made in TypeText reaches its caller.
struct Program {
  explicit Program(Runtime& runtime) : rt(runtime) {}
  Runtime& rt;
  StartupState startup;
  ConfigRecord config;
  MenuState menu;
  MouseState mouse;
  std::int16_t ErrorCode = 0;
};

}  // namespace quillon
