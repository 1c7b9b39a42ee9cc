// Where the machine's 80 x 25 screen stands on a terminal of any size: centred
// on a larger one, its last row left off where there is one row fewer, and a
// notice on one that is too small.
#pragma once

#include <string>
#include <vector>

#include "pc/video.hpp"

namespace quillon::terminal {

// The program never writes the screen's last row, so a terminal one row
// short of it shows everything.
inline constexpr int kFewestRows = pc::Video::kRows - 1;

// Where the 80 x 25 screen stands on the terminal.
struct Placement {
  int top = 0, left = 0;                 // the terminal cell (from 0) of the screen's top left cell
  int rows = pc::Video::kRows;           // rows of the screen that are shown
  int terminal_rows = pc::Video::kRows;  // the terminal's height
  bool operator==(const Placement&) const = default;
};

// The screen on a terminal of lines x cols.
Placement PlaceScreen(int lines, int cols);
bool LargeEnough(int lines, int cols);

// The machine's cell (row, col) under the terminal's cell (row, col), the
// nearest one where the terminal's cell is off the screen.
struct ScreenCell {
  int row = 0, col = 0;
  bool operator==(const ScreenCell&) const = default;
};
ScreenCell ScreenCellAt(const Placement& at, int terminal_row, int terminal_col);

// The notice a terminal too small for the screen shows, as the rows it
// takes there (each line wrapped to the width, as many rows as there are).
std::vector<std::string> TooSmallNotice(int lines, int cols);

}  // namespace quillon::terminal
