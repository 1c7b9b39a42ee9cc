// A Microsoft-compatible mouse driver reached through INT 33h. It keeps the
// show counter, the ranges, the position (8 units a text cell) and the button
// state as a PC driver does. Front ends feed it pointer positions and button
// presses; the program talks to it only through the interrupt.
#pragma once

#include <cstdint>

#include "pc/input_tap.hpp"
#include "pc/interrupts.hpp"

namespace quillon::pc {

// The interrupt the driver answers on.
inline constexpr int kMouseInterrupt = 0x33;

// The driver's position counts 8 units a text cell, across and down (in
// graphics mode a unit is a pixel of the bitmap, and a cell one of its 8 x 8
// character cells).
inline constexpr int kMouseUnitsPerCell = 8;
// The text cell (row or column, from 0) a position in driver units is in.
constexpr int MouseCellOf(int units) {
  return units / kMouseUnitsPerCell;
}
// The position in driver units of a text cell's (row or column) top left.
constexpr int MouseUnitsOf(int cell) {
  return cell * kMouseUnitsPerCell;
}

class MouseDriver {
 public:
  static constexpr int kButtonCount = 2;

  // Puts the driver behind INT 33h. Without this the vector stays null and
  // the program finds no driver. Installing twice changes nothing.
  void Install(InterruptTable& table);
  bool installed() const { return installed_; }

  // The INT 33h entry: functions 0, 1, 2, 3, 4, 7 and 8.
  void Handle(Registers& r);

  // Front end side. Positions are in driver units and are confined to the
  // ranges the program set.
  void MoveTo(int x, int y);
  void Press(int mask);
  void Release(int mask);
  // Sees every move and button of the front end first; nullptr: none.
  void SetTap(InputTap* tap) { tap_ = tap; }

  int x() const { return x_; }
  int y() const { return y_; }
  // The text cell the position is in.
  int row() const { return MouseCellOf(y_); }
  int col() const { return MouseCellOf(x_); }
  // Buttons physically down now.
  int buttons_down() const { return down_; }
  bool cursor_visible() const { return show_counter_ >= 0; }
  // True when the front ends draw the driver's cursor: installed and visible.
  bool cursor_shown() const { return installed_ && cursor_visible(); }
  // How many times the program has set the position (function 4), so that
  // a front end can bring the user's pointer there.
  std::uint64_t placements() const { return placements_; }
  // How many times the program has read the buttons (function 3), and the
  // buttons the last read reported: a front end on virtual time tells by
  // them that the program polls with a button held.
  std::uint64_t reads() const { return reads_; }
  int last_read_buttons() const { return last_read_buttons_; }

 private:
  void Reset();
  void Confine();

  InputTap* tap_ = nullptr;
  bool installed_ = false;
  int show_counter_ = -1;
  int x_ = 320, y_ = 100;
  int min_x_ = 0, max_x_ = 639, min_y_ = 0, max_y_ = 199;
  int down_ = 0;
  // Buttons pressed since the last read: a press and its release that arrive
  // between two reads are still reported once.
  int latched_ = 0;
  std::uint64_t placements_ = 0;
  std::uint64_t reads_ = 0;
  int last_read_buttons_ = 0;
};

}  // namespace quillon::pc
