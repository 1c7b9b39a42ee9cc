// The terminal's input: everything ncurses has waiting, read at once (with
// what came in while the terminal's answers were awaited, late answers
// filtered out), decoded into keys, mouse reports, Ctrl+C and Ctrl+Z, and put
// into the machine: keys into the keyboard queue, the pointer and buttons
// into the mouse driver at the screen's cell under the terminal's.
#pragma once

#include <functional>
#include <vector>

#include "frontends/terminal/graphics_probe.hpp"
#include "frontends/terminal/input_decoder.hpp"
#include "frontends/terminal/screen_place.hpp"
#include "pc/machine.hpp"

namespace quillon::terminal {

// What the input asks of the front end beyond the machine.
enum class InputControl { kBreak, kSuspend };

// Puts input into the machine in its order; control is called for Ctrl+C
// and Ctrl+Z where they come (it may throw, which ends the rest). Mouse
// reports go to the driver only while it is installed.
void RouteInput(const std::vector<InputOut>& input, pc::Machine& m, const Placement& at,
                const std::function<void(InputControl)>& control);

class TerminalInput {
 public:
  // single_byte: the locale's characters are single bytes (read byte by
  // byte); high_bit_meta: a byte with the high bit set is Alt and the key.
  void Start(bool single_byte, bool high_bit_meta);
  // Input that came before the first read, and whether answers to the
  // terminal's questions may still come.
  void TypedAhead(std::vector<RawInput> typed, bool answers_late);

  // Everything waiting, decoded.
  std::vector<InputOut> Read();
  // The same without the mouse of ncurses' layer, which waits for the next
  // Read.
  std::vector<InputOut> ReadKeys();

 private:
  std::vector<RawInput> ReadBatch();

  InputDecoder decoder_;
  bool single_byte_ = false;
  std::vector<InputOut> curses_mouse_events_;
  std::vector<RawInput> typed_ahead_;
  LateAnswerFilter late_answers_;
};

}  // namespace quillon::terminal
