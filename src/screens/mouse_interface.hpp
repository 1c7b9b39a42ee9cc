// The thin layer over the mouse driver (one INT 33h function a procedure)
// and the mouse state it keeps.
#pragma once

#include <cstdint>

namespace quillon {

struct Program;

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

void MouseReset(Program& p, std::int16_t& present, std::int16_t& buttons);
void MouseShow(Program& p);
void MouseHide(Program& p);
void MouseRead(Program& p, std::int16_t& buttons, std::int16_t& vertical, std::int16_t& horizontal);
void MouseSetPosition(Program& p, std::int16_t vertical, std::int16_t horizontal);
void MouseHorizontalRange(Program& p, std::int16_t minimum, std::int16_t maximum);
void MouseVerticalRange(Program& p, std::int16_t minimum, std::int16_t maximum);
// Resets the driver and, where one answers, confines the pointer to the
// frame and puts it on the first item. Run on every menu pass and every
// dialog frame.
void MouseSetup(Program& p);

}  // namespace quillon
