// The turtle-string plotter: U, D, L, R with a length, M with an x and a y
// displacement, and a B prefix for a segment in the background colour. Each
// command draws one line relative to the pen, so the segments form a chain.
//
// Beyond that command set the plotter always comes to an end:
// - a character at a command position that is no command (another letter, a
//   digit, a blank, also right after B) is skipped and draws nothing;
// - an M with no "," after it takes the rest of the string as its x text and
//   0 as y, draws that one segment, and ends the plot.
#include "title/title_sequence.hpp"

namespace quillon {
namespace {

// The character at position (from 1), upper-cased; empty past the end.
std::string CommandAt(std::string_view text, int position) {
  return Upper(Mid(text, position, 1));
}

// The index at which a number text starting at position ends: the first
// character from there with a code of 65 ("A") or more, or length + 2 when
// the number runs to the end of the string.
int ScanEnd(std::string_view text, int position) {
  const int n = Len(text);
  while (position <= n + 1 && (position > n || static_cast<unsigned char>(text[position - 1]) < 65))
    ++position;
  return position;
}

// The value of the text from position up to, not including, end, rounded.
std::int16_t ValueBetween(std::string_view text, int position, int end, int sign = 1) {
  return CInt(sign * Val(Mid(text, position, end - position)));
}

}  // namespace

void PlotTurtleString(Runtime& rt, std::string_view text) {
  const int n = Len(text);
  int position = 1;
  while (position <= n) {
    int dx = 0, dy = 0, sign = 1, colour = 1;
    if (CommandAt(text, position) == "B") {
      ++position;
      colour = 0;
    }
    const std::string c = CommandAt(text, position);
    if (c == "D" || c == "U") {
      if (c == "U") sign = -1;
      ++position;
      const int end = ScanEnd(text, position);
      dy = ValueBetween(text, position, end, sign);
      position = end;
    } else if (c == "R" || c == "L") {
      if (c == "L") sign = -1;
      ++position;
      const int end = ScanEnd(text, position);
      dx = ValueBetween(text, position, end, sign);
      position = end;
    } else if (c == "M") {
      ++position;
      const std::size_t comma = text.find(',', static_cast<std::size_t>(position - 1));
      if (comma == std::string_view::npos) {
        dx = ValueBetween(text, position, n + 1);
        position = n + 1;
      } else {
        const int comma_position = static_cast<int>(comma) + 1;
        dx = ValueBetween(text, position, comma_position);
        position = comma_position + 1;
        const int end = ScanEnd(text, position);
        dy = ValueBetween(text, position, end);
        position = end;
      }
    } else if (!c.empty()) {
      ++position;  // no command: skipped, nothing drawn
      continue;
    }
    rt.LineRelative(dx, dy, colour);
  }
}

}  // namespace quillon
