/*
 * Turns batches of ncurses characters and key codes into PC key strings, mouse events, and break
 * and suspend events. A key code goes through one lookup that yields a logical key with modifiers,
 * a character through code page 437. The two mouse introducer codes switch the decoder into a
 * report state, and the characters that follow are collected until the report ends or proves
 * broken. That state, the collected text and the set of held buttons live in the decoder, so
 * batches must be decoded in the order they were read. The table of xterm forms yields the
 * sequences to bind, and their codes are unpacked again by the lookup.
 */
#include "frontends/terminal/input_decoder.hpp"

#include <optional>

#include "frontends/common/keys.hpp"
#include "frontends/terminal/curses_api.hpp"
#include "pc/cp437.hpp"

namespace quillon::terminal {

namespace {

using frontends::Key;
using frontends::PcKey;

constexpr char32_t kEsc = 0x1B;
constexpr char32_t kCtrlC = 0x03;
constexpr char32_t kCtrlZ = 0x1A;

struct HeldKey {
  Key key;
  frontends::Mods mods;
};

// Tries the F1 to F12 range first, then ncurses' named keys, then the codes packed by
// BoundKeySequences. Anything else gives nullopt, which the callers turn into no key at all.
std::optional<HeldKey> LogicalKey(std::uint32_t code) {
  constexpr frontends::Mods kShift{true, false, false};
  if (code >= static_cast<std::uint32_t>(KEY_F(1)) &&
      code <= static_cast<std::uint32_t>(KEY_F(12))) {
    // Counts on Key::kF1 to Key::kF12 being consecutive: KEY_F(3) becomes kF1 + 2, which is kF3.
    return HeldKey{static_cast<Key>(static_cast<int>(Key::kF1) + static_cast<int>(code - KEY_F(1))),
                   {}};
  }
  switch (code) {
    case KEY_UP:
      return HeldKey{Key::kUp, {}};
    case KEY_DOWN:
      return HeldKey{Key::kDown, {}};
    case KEY_LEFT:
      return HeldKey{Key::kLeft, {}};
    case KEY_RIGHT:
      return HeldKey{Key::kRight, {}};
    case KEY_HOME:
    case KEY_FIND:  // ESC [1~ on VT220-like terminals
    case KEY_A1:    // keypad 7
      return HeldKey{Key::kHome, {}};
    case KEY_END:
    case KEY_SELECT:  // ESC [4~
    case KEY_C1:      // keypad 1
      return HeldKey{Key::kEnd, {}};
    case KEY_PPAGE:
    case KEY_A3:
      return HeldKey{Key::kPageUp, {}};
    case KEY_NPAGE:
    case KEY_C3:
      return HeldKey{Key::kPageDown, {}};
    case KEY_IC:
      return HeldKey{Key::kInsert, {}};
    case KEY_DC:
      return HeldKey{Key::kDelete, {}};
    case KEY_ENTER:
      return HeldKey{Key::kEnter, {}};
    case KEY_BACKSPACE:
      return HeldKey{Key::kBackspace, {}};
    case KEY_BTAB:
      return HeldKey{Key::kShiftTab, {}};
    // The shifted keys terminfo names.
    case KEY_SR:
      return HeldKey{Key::kUp, kShift};
    case KEY_SF:
      return HeldKey{Key::kDown, kShift};
    case KEY_SLEFT:
      return HeldKey{Key::kLeft, kShift};
    case KEY_SRIGHT:
      return HeldKey{Key::kRight, kShift};
    case KEY_SHOME:
      return HeldKey{Key::kHome, kShift};
    case KEY_SEND:
      return HeldKey{Key::kEnd, kShift};
    case KEY_SPREVIOUS:
      return HeldKey{Key::kPageUp, kShift};
    case KEY_SNEXT:
      return HeldKey{Key::kPageDown, kShift};
    case KEY_SIC:
      return HeldKey{Key::kInsert, kShift};
    case KEY_SDC:
      return HeldKey{Key::kDelete, kShift};
    default:
      break;
  }
  // A key bound by BoundKeySequences: the key's number times 16 plus the
  // modifier parameter, 1 (none) to 8.
  if (code >= kBoundKeyBase && code < kBoundKeyBase + (static_cast<int>(Key::kF12) + 1) * 16) {
    const std::uint32_t key = (code - kBoundKeyBase) / 16;
    // A remainder of 0 wraps round to a huge unsigned value here, so the test below rejects it
    // together with parameters above 8. Ctrl has parameter 5, so bits is 4 and only the second
    // field of Mods, Ctrl, is set; Alt is bit 2 but the third field.
    const std::uint32_t bits = (code - kBoundKeyBase) % 16 - 1;
    if (bits > 7) return std::nullopt;
    return HeldKey{static_cast<Key>(key),
                   frontends::Mods{(bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0}};
  }
  return std::nullopt;
}

// The final part of each key's xterm sequence with modifiers: "1;mA" is
// written here as {1, 'A'}. The cursor keys, Home and End (kUp to kEnd) also
// come as ESC [ A and ESC O A without modifiers.
struct XtermForm {
  Key key;
  int number;
  char final_byte;
};
// Each row gives the bound sequences for one key; the unmodified ones for the cursor keys, Home
// and End use only the final byte, not the number.
constexpr XtermForm kXtermForms[] = {
    {Key::kUp, 1, 'A'},       {Key::kDown, 1, 'B'},   {Key::kRight, 1, 'C'},
    {Key::kLeft, 1, 'D'},     {Key::kHome, 1, 'H'},   {Key::kEnd, 1, 'F'},
    {Key::kInsert, 2, '~'},   {Key::kDelete, 3, '~'}, {Key::kPageUp, 5, '~'},
    {Key::kPageDown, 6, '~'}, {Key::kF1, 1, 'P'},     {Key::kF2, 1, 'Q'},
    {Key::kF3, 1, 'R'},       {Key::kF4, 1, 'S'},     {Key::kF5, 15, '~'},
    {Key::kF6, 17, '~'},      {Key::kF7, 18, '~'},    {Key::kF8, 19, '~'},
    {Key::kF9, 20, '~'},      {Key::kF10, 21, '~'},   {Key::kF11, 23, '~'},
    {Key::kF12, 24, '~'},
};

// Decode dereferences the result of PcAltKey unchecked for whatever passes here, so this set must
// stay within what PcAltKey accepts.
bool IsAltable(char32_t ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}

// The driver's mask of the button number of an xterm report (0 left,
// 1 middle, 2 right; 3 is no button).
int MaskOfButton(int button) {
  // Indexed by the low two bits alone, so modifier and motion bits in the code do not matter: 34
  // (motion with the right button) gives index 2 and mask 2.
  static constexpr int kMasks[4] = {1, 4, 2, 0};
  return kMasks[button & 3];
}

constexpr int kMotionBit = 32;
constexpr int kWheelBit = 64;
// Bounds the text kept for a report whose final letter does not come.
constexpr std::size_t kLongestSgrReport = 16;

}  // namespace

std::vector<BoundKeySequence> BoundKeySequences() {
  std::vector<BoundKeySequence> out;
  const auto code = [](Key key, int m) {
    // Must stay the inverse of the unpacking in LogicalKey; 16 codes per key leave room for m from
    // 1 to 8.
    return kBoundKeyBase + static_cast<std::uint32_t>(static_cast<int>(key) * 16 + m);
  };
  for (const XtermForm& form : kXtermForms) {
    // A range test on the enum: the cursor keys, Home and End must stay together in Key, from kUp
    // to kEnd.
    if (form.key >= Key::kUp && form.key <= Key::kEnd) {
      for (const char introducer : {'[', 'O'}) {
        out.push_back(
            BoundKeySequence{std::string{'\x1b', introducer, form.final_byte}, code(form.key, 1)});
      }
    }
    // Starts at 2 because parameter 1 means no modifier. Ctrl+Right, for example, is ESC [ 1 ; 5
    // C.
    for (int m = 2; m <= 8; ++m) {
      out.push_back(BoundKeySequence{
          "\x1b[" + std::to_string(form.number) + ";" + std::to_string(m) + form.final_byte,
          code(form.key, m)});
    }
  }
  return out;
}

std::string PcKeyOfCursesKey(std::uint32_t key_code) {
  const std::optional<HeldKey> held = LogicalKey(key_code);
  return held ? PcKey(held->key, held->mods) : std::string();
}

std::string PcKeyOfChar(char32_t ch) {
  if (ch == '\r' || ch == '\n') return PcKey(Key::kEnter);
  if (ch == 0x7F || ch == 0x08) return PcKey(Key::kBackspace);
  if (ch == 0) return {};
  if (ch < 0x80) return std::string(1, static_cast<char>(ch));
  const int code = pc::UnicodeToCp437(ch);
  // Codes below 32 are control characters when typed, whatever they show.
  if (code < 0x20) return {};
  return std::string(1, static_cast<char>(code));
}

std::vector<InputOut> InputDecoder::Decode(const std::vector<RawInput>& batch) {
  std::vector<InputOut> out;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const RawInput& in = batch[i];
    // An unfinished report takes the input first, even at the start of a new batch. Otherwise its
    // digits would come out as typed keys.
    if (report_ != Report::kNone) {
      if (in.kind == RawInput::Kind::kChar && ReportChar(in.value, out)) continue;
      report_ = Report::kNone;  // a broken report: dropped, and the input taken as it is
    }
    if (in.kind == RawInput::Kind::kKey) {
      if (in.value == kSgrMouseKey || in.value == kX10MouseKey) {
        report_ = in.value == kSgrMouseKey ? Report::kSgr : Report::kX10;
        report_text_.clear();
      } else if (std::string key = PcKeyOfCursesKey(in.value); !key.empty()) {
        out.emplace_back(KeyOut{std::move(key)});
      }
      continue;
    }
    const char32_t ch = in.value;
    if (ch == kCtrlC) {
      out.emplace_back(BreakOut{});
    } else if (ch == kCtrlZ) {
      out.emplace_back(SuspendOut{});
    } else if (ch == kEsc && i + 1 < batch.size() && batch[i + 1].kind == RawInput::Kind::kChar &&
               IsAltable(batch[i + 1].value)) {
      out.emplace_back(KeyOut{*frontends::PcAltKey(static_cast<char>(batch[i + 1].value))});
      // The letter or digit was used up by the Alt key and must not be typed as well.
      ++i;
    } else if (high_bit_meta_ && ch >= 0x80 && ch <= 0xFF && IsAltable(ch & 0x7F)) {
      out.emplace_back(KeyOut{*frontends::PcAltKey(static_cast<char>(ch & 0x7F))});
    } else if (std::string key = PcKeyOfChar(ch); !key.empty()) {
      out.emplace_back(KeyOut{std::move(key)});
    }
  }
  return out;
}

MouseOut InputDecoder::FromCursesMouse(int col, int row, unsigned long bstate) {
  struct Button {
    int mask;  // the driver's
    unsigned long pressed, released, clicked;
  };
  static constexpr Button kButtons[] = {
      {1, BUTTON1_PRESSED, BUTTON1_RELEASED, BUTTON1_CLICKED},
      {2, BUTTON3_PRESSED, BUTTON3_RELEASED, BUTTON3_CLICKED},
      {4, BUTTON2_PRESSED, BUTTON2_RELEASED, BUTTON2_CLICKED},
  };
  MouseOut m{col, row, 0, 0};
  for (const Button& b : kButtons) {
    // A click counts as both a press and a release, so it reaches the driver whole yet leaves the
    // button up in down_.
    if (bstate & (b.pressed | b.clicked)) m.pressed |= b.mask;
    if (bstate & (b.released | b.clicked)) m.released |= b.mask;
  }
  down_ = (down_ | m.pressed) & ~m.released;
  return m;
}

bool InputDecoder::ReportChar(char32_t ch, std::vector<InputOut>& out) {
  if (report_ == Report::kX10) {
    // Each X10 byte carries an offset of 32, so a smaller value cannot belong to the report and
    // breaks it off.
    if (ch < 32 || ch > 255) return false;
    report_text_ += ch;
    if (report_text_.size() == 3) EndX10Report(out);
    return true;
  }
  if (ch == 'M' || ch == 'm') {
    EndSgrReport(ch == 'm', out);
    return true;
  }
  if (!((ch >= '0' && ch <= '9') || ch == ';') || report_text_.size() >= kLongestSgrReport) {
    return false;
  }
  report_text_ += ch;
  return true;
}

void InputDecoder::EndSgrReport(bool release, std::vector<InputOut>& out) {
  // Reset before the checks, so that a malformed report is dropped whole and the next character is
  // read as ordinary input.
  report_ = Report::kNone;
  int fields[3] = {0, 0, 0};
  int n = 0;
  for (char32_t ch : report_text_) {
    if (ch == ';') {
      if (++n > 2) return;
    } else {
      fields[n] = fields[n] * 10 + static_cast<int>(ch - '0');
      // Checked after each digit, which keeps the multiplication far from overflowing int.
      if (fields[n] > 10000) return;
    }
  }
  if (n != 2 || fields[1] < 1 || fields[2] < 1) return;
  const int code = fields[0];
  // Reports count cells from 1: "0;10;5" ending in M is a left press at column 9, row 4. Wheel
  // reports and drags pass through with no button change, giving just the position.
  MouseOut m{fields[1] - 1, fields[2] - 1, 0, 0};
  if (!(code & kWheelBit)) {
    const int mask = MaskOfButton(code);
    if (code & kMotionBit) {
      // Moving with no button down: any button still held by the reports
      // has been let go.
      if (mask == 0) m.released = down_;
    } else if (release) {
      m.released = mask != 0 ? mask : down_;
    } else {
      m.pressed = mask;
    }
  }
  // Releases are taken out last, so a button in both masks ends up not held. The next report that
  // names no button releases what is left in down_.
  down_ = (down_ | m.pressed) & ~m.released;
  out.emplace_back(m);
}

void InputDecoder::EndX10Report(std::vector<InputOut>& out) {
  report_ = Report::kNone;
  const int code = static_cast<int>(report_text_[0]) - 32;
  // Positions are offset by 32 and count from 1, hence 33: the values 32, 42, 37 are a left press
  // at column 9, row 4. ReportChar calls this only once three characters are in.
  MouseOut m{static_cast<int>(report_text_[1]) - 33, static_cast<int>(report_text_[2]) - 33, 0, 0};
  if (!(code & kWheelBit)) {
    const int mask = MaskOfButton(code);
    if (mask == 0) {
      m.released = down_;  // a release names no button: all are up
    } else if (!(code & kMotionBit)) {
      m.pressed = mask;
    }
  }
  down_ = (down_ | m.pressed) & ~m.released;
  out.emplace_back(m);
}

}  // namespace quillon::terminal
