/*
 * Works out from the terminal's size alone where the screen stands, and maps terminal cells back
 * through that placement; nothing is kept between calls.
 */
#include "frontends/terminal/screen_place.hpp"

#include <algorithm>

namespace quillon::terminal {

namespace {
constexpr int kRows = pc::Video::kRows;
constexpr int kCols = pc::Video::kCols;
}  // namespace

Placement PlaceScreen(int lines, int cols) {
  Placement at;
  at.rows = std::min(lines, kRows);
  // An odd spare row goes below the screen: 30 lines give 25 rows and top 2.
  at.top = std::max(0, (lines - at.rows) / 2);
  at.left = std::max(0, (cols - kCols) / 2);
  at.terminal_rows = lines;
  return at;
}

bool LargeEnough(int lines, int cols) {
  return lines >= kFewestRows && cols >= kCols;
}

ScreenCell ScreenCellAt(const Placement& at, int terminal_row, int terminal_col) {
  return ScreenCell{std::clamp(terminal_row - at.top, 0, kRows - 1),
                    std::clamp(terminal_col - at.left, 0, kCols - 1)};
}

std::vector<std::string> TooSmallNotice(int lines, int cols) {
  const std::string text[] = {
      "Quillon needs a terminal of at least 80 x 24.",
      "This one is " + std::to_string(cols) + " x " + std::to_string(lines) + ".",
      "Please make it larger; the program goes on then.",
      "(Ctrl+C ends it.)",
  };
  std::vector<std::string> rows;
  // With no width the step below would be zero, filling the rows with empty strings.
  if (cols <= 0) return rows;
  for (const std::string& line : text) {
    // Cuts at the width, even inside a word: 45 characters at 20 columns take three rows.
    for (std::size_t at = 0; at < line.size() && static_cast<int>(rows.size()) < lines;
         at += static_cast<std::size_t>(cols)) {
      rows.push_back(line.substr(at, static_cast<std::size_t>(cols)));
    }
  }
  return rows;
}

}  // namespace quillon::terminal
