#include "frontends/terminal/terminal_input.hpp"

#include <variant>

#include "frontends/terminal/curses_api.hpp"

namespace quillon::terminal {

void RouteInput(const std::vector<InputOut>& input, pc::Machine& m, const Placement& at,
                const std::function<void(InputControl)>& control) {
  for (const InputOut& out : input) {
    if (const auto* k = std::get_if<KeyOut>(&out)) {
      m.keyboard.Push(k->key);  // a full queue drops the key, as the BIOS does
    } else if (const auto* mo = std::get_if<MouseOut>(&out)) {
      if (!m.mouse.installed()) continue;
      // Reports count from the terminal's corner; the screen may stand
      // anywhere on it.
      const ScreenCell cell = ScreenCellAt(at, mo->row, mo->col);
      m.mouse.MoveTo(pc::MouseUnitsOf(cell.col), pc::MouseUnitsOf(cell.row));
      if (mo->pressed) m.mouse.Press(mo->pressed);
      if (mo->released) m.mouse.Release(mo->released);
    } else if (std::holds_alternative<BreakOut>(out)) {
      control(InputControl::kBreak);
    } else if (std::holds_alternative<SuspendOut>(out)) {
      control(InputControl::kSuspend);
    }
  }
}

void TerminalInput::Start(bool single_byte, bool high_bit_meta) {
  single_byte_ = single_byte;
  decoder_.set_high_bit_meta(high_bit_meta);
}

void TerminalInput::TypedAhead(std::vector<RawInput> typed, bool answers_late) {
  typed_ahead_ = std::move(typed);
  if (answers_late) late_answers_.Arm();
}

std::vector<InputOut> TerminalInput::Read() {
  std::vector<InputOut> input = ReadKeys();
  input.insert(input.end(), curses_mouse_events_.begin(), curses_mouse_events_.end());
  curses_mouse_events_.clear();
  return input;
}

std::vector<InputOut> TerminalInput::ReadKeys() {
  return decoder_.Decode(ReadBatch());
}

std::vector<RawInput> TerminalInput::ReadBatch() {
  std::vector<RawInput> batch = std::move(typed_ahead_);
  typed_ahead_.clear();
  for (;;) {
    wint_t ch = 0;
    int r = OK;
    if (single_byte_) {
      // Byte by byte: get_wch would swallow a byte the locale has no
      // character for, such as a key with the high bit set in the C locale.
      // The byte goes on as it is (Latin-1 is Unicode's first 256).
      const int b = wgetch(stdscr);
      if (b == ERR) break;
      r = b >= KEY_MIN ? KEY_CODE_YES : OK;
      ch = static_cast<wint_t>(b);
    } else {
      r = wget_wch(stdscr, &ch);
    }
    if (r == ERR) break;
    if (r == KEY_CODE_YES && ch == KEY_MOUSE) {
      MEVENT event{};
      if (getmouse(&event) == OK) {
        curses_mouse_events_.push_back(
            decoder_.FromCursesMouse(event.x, event.y, static_cast<unsigned long>(event.bstate)));
      }
      continue;
    }
    batch.push_back(RawInput{r == KEY_CODE_YES ? RawInput::Kind::kKey : RawInput::Kind::kChar,
                             static_cast<std::uint32_t>(ch)});
  }
  return late_answers_.Filter(std::move(batch), std::chrono::steady_clock::now());
}

}  // namespace quillon::terminal
