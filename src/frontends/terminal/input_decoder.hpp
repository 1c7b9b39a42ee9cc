// Terminal input, as ncurses hands it over, turned into what the machine
// understands: PC key strings for the keyboard queue and button and pointer
// changes for the mouse driver.
//
// ncurses decodes the keys, and also the start of each xterm mouse report,
// bound to the two key codes below; the decoder reads the rest of the report
// itself. (ncurses' own mouse layer folds a press and release that arrive
// together into a click and drops events that come in a run, which would
// lose a release and leave a button held.)
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quillon::terminal {

// Key codes, above ncurses' own, of the two report introducers.
inline constexpr std::uint32_t kSgrMouseKey = 0x1001;  // ESC [ <  then "b;x;yM" or "b;x;ym"
inline constexpr std::uint32_t kX10MouseKey = 0x1002;  // ESC [ M  then three bytes

// Key codes, above ncurses' own, for key sequences the front end binds
// whatever terminfo names:
// - the cursor keys, Home and End in both their forms, ESC [ A and ESC O A
//   (a terminal sends the normal form until it has read the program's
//   "keypad transmit" request, and some never switch);
// - the cursor, editing and function keys held with Shift, Ctrl or Alt, in
//   the form xterm and most terminals send them: ESC [ 1 ; m A for Up,
//   ESC [ 5 ; m ~ for PgUp, ESC [ 1 ; m P for F1, where m - 1 is the
//   modifiers' bits (1 Shift, 2 Alt, 4 Ctrl).
// The decoder turns each code into the PC key.
inline constexpr std::uint32_t kBoundKeyBase = 0x1100;
struct BoundKeySequence {
  std::string bytes;
  std::uint32_t code = 0;
};
std::vector<BoundKeySequence> BoundKeySequences();

// One item read from ncurses: a character (get_wch returned OK) or a key code
// (KEY_CODE_YES).
struct RawInput {
  enum class Kind { kChar, kKey };
  Kind kind = Kind::kChar;
  std::uint32_t value = 0;  // the character or the key code
  bool operator==(const RawInput&) const = default;
};

struct KeyOut {
  std::string key;  // PC key string
  bool operator==(const KeyOut&) const = default;
};
// The pointer is over a cell (0-based); buttons pressed and released there
// (mask 1 left, 2 right, 4 middle).
struct MouseOut {
  int col = 0, row = 0;
  int pressed = 0, released = 0;
  bool operator==(const MouseOut&) const = default;
};
struct BreakOut {  // Ctrl+C
  bool operator==(const BreakOut&) const = default;
};
struct SuspendOut {  // Ctrl+Z
  bool operator==(const SuspendOut&) const = default;
};
using InputOut = std::variant<KeyOut, MouseOut, BreakOut, SuspendOut>;

class InputDecoder {
 public:
  // Translates one batch of input: everything that was waiting when it was
  // read. An ESC directly followed in the same batch by a letter or digit is
  // Alt plus that key (terminals send Alt+x as ESC x, and ncurses has waited
  // its escape delay for the second byte already); an ESC with nothing after
  // it is the ESC key. A mouse report may end in a later batch. Input with no
  // PC meaning is dropped.
  std::vector<InputOut> Decode(const std::vector<RawInput>& batch);

  // Also takes a character 128 to 255 whose low seven bits are a letter or
  // digit as Alt plus that key: what a terminal sends for Alt in 8-bit meta
  // mode, read in a single-byte locale.
  void set_high_bit_meta(bool on) { high_bit_meta_ = on; }

  // One event of ncurses' own mouse layer (cell, and its button state
  // bits), as the driver takes it.
  MouseOut FromCursesMouse(int col, int row, unsigned long bstate);

 private:
  // Adds ch to the report being read; true when it belonged to it.
  bool ReportChar(char32_t ch, std::vector<InputOut>& out);
  void EndSgrReport(bool release, std::vector<InputOut>& out);
  void EndX10Report(std::vector<InputOut>& out);

  enum class Report { kNone, kSgr, kX10 };
  Report report_ = Report::kNone;
  std::u32string report_text_;
  int down_ = 0;  // buttons down by the reports so far
  bool high_bit_meta_ = false;
};

// The PC key string of one ncurses key code, or "" when it has none.
std::string PcKeyOfCursesKey(std::uint32_t key_code);
// The PC key string of one typed character (Unicode), or "" when code page
// 437 has no such character. CR and LF are both ENTER; DEL and BS are
// backspace.
std::string PcKeyOfChar(char32_t ch);

}  // namespace quillon::terminal
