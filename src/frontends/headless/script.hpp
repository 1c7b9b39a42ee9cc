// Scripts of timed input events for the headless front end.
//
// One event a line; blank lines and lines starting with "#" are ignored.
//   [WHEN] key NAME      a key: a single character, a name (ENTER ESC TAB
//                        SPACE BACKSPACE UP DOWN LEFT RIGHT HOME END PGUP
//                        PGDN INS DEL F1..F10, ALT+letter), code:N (one
//                        character of code N) or ext:N (code 0, scan N);
//                        the names of frontends::PcKeyByName
//   [WHEN] type TEXT     each character of the rest of the line as a key
//   [WHEN] move X Y      the pointer to driver units X, Y (8 a text cell),
//                        0 to 32767
//   [WHEN] cell ROW COL  the pointer onto a text cell (rows 1..25, columns
//                        1..80)
//   [WHEN] press BUTTON  left, right or middle goes down
//   [WHEN] release BUTTON
//   [WHEN] click ROW COL [BUTTON]  pointer to the cell, press and release
//   [WHEN] snapshot FILE the screen written to FILE (.png picture, else text)
// WHEN is "@SECONDS" (at that time of the run's virtual clock), "+SECONDS"
// (that long after the previous event), at most 1000000 each, or nothing:
// the event happens when the program next waits for input after the
// previous event. SECONDS is decimal digits, with a point and more digits
// for a fraction (to the nanosecond). Each event takes exactly the words
// shown; a missing or extra word, a number out of its range or a word that
// is none of these is a ScriptError naming the line.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pc/clock.hpp"

namespace quillon::headless {

struct KeyAction {
  std::string key;  // PC key string
};
struct MoveAction {
  int x = 0, y = 0;
};
struct PressAction {
  int mask = 0;
};
struct ReleaseAction {
  int mask = 0;
};
struct SnapshotAction {
  std::string path;
};
using Action = std::variant<KeyAction, MoveAction, PressAction, ReleaseAction, SnapshotAction>;

struct Event {
  enum class When { kIdle, kAt, kAfter };
  When when = When::kIdle;
  pc::Nanos time = 0;  // for kAt absolute, for kAfter relative
  Action action;
};

class ScriptError : public std::runtime_error {
 public:
  // A bad line: "line N: message".
  ScriptError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message),
        line_(line),
        message_(message) {}
  // Anything else (a file that cannot be read): the text as it is.
  explicit ScriptError(const std::string& text) : std::runtime_error(text), message_(text) {}
  ScriptError(const std::string& text, int line, const std::string& message)
      : std::runtime_error(text), line_(line), message_(message) {}
  // The line that is wrong, from 1; 0 when the error is not of one line.
  int line() const { return line_; }
  const std::string& message() const { return message_; }

 private:
  int line_ = 0;
  std::string message_;
};

std::vector<Event> ParseScript(std::string_view text);

// Reads and parses the script file at path ("-": standard input), of 16 MB
// at most; a FIFO is waited on until its writer comes, as a reader does.
// ScriptError's text is "FILE:LINE: message" for a bad line (line() set),
// else it names the file and the reason (the system's, for a file that
// cannot be read).
std::vector<Event> LoadScript(const std::string& path);

}  // namespace quillon::headless
