// The keys a front end can see, and the PC key strings they become in the
// BIOS keyboard queue. The terminal and the window translate their own input
// into these logical keys and share this one table, so both give the program
// the same codes; the headless scripts name keys through it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pc/keyboard.hpp"

namespace quillon::frontends {

enum class Key {
  kEnter,
  kEscape,
  kBackspace,
  kTab,
  kShiftTab,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

// Shift, Ctrl and Alt as they were held with a key.
struct Mods {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The PC key string of a key with the modifiers held, as an enhanced PC
// keyboard gives it: one character, or code 0 and the scan code. Alt counts
// before Ctrl and Ctrl before Shift, as in the BIOS; Shift leaves the cursor
// and editing keys as they are.
inline std::string PcKey(Key key, Mods mods = {}) {
  const auto ext = pc::ExtendedKey;
  const int which = mods.alt ? 3 : mods.ctrl ? 2 : mods.shift ? 1 : 0;
  // One row a key: plain, Shift, Ctrl, Alt. A positive entry is a scan code
  // (code 0 first); a negative one is the character -entry.
  struct Row {
    Key key;
    int codes[4];
  };
  static constexpr Row kRows[] = {
      {Key::kEnter, {-13, -13, -10, 28}},
      {Key::kEscape, {-27, -27, -27, 1}},
      {Key::kBackspace, {-8, -8, -127, 14}},
      {Key::kTab, {-9, 15, 148, 165}},
      {Key::kShiftTab, {15, 15, 148, 165}},
      {Key::kUp, {pc::scan::kUp, pc::scan::kUp, 141, 152}},
      {Key::kDown, {pc::scan::kDown, pc::scan::kDown, 145, 160}},
      {Key::kLeft, {pc::scan::kLeft, pc::scan::kLeft, 115, 155}},
      {Key::kRight, {pc::scan::kRight, pc::scan::kRight, 116, 157}},
      {Key::kHome, {pc::scan::kHome, pc::scan::kHome, 119, 151}},
      {Key::kEnd, {pc::scan::kEnd, pc::scan::kEnd, 117, 159}},
      {Key::kPageUp, {pc::scan::kPgUp, pc::scan::kPgUp, 132, 153}},
      {Key::kPageDown, {pc::scan::kPgDn, pc::scan::kPgDn, 118, 161}},
      {Key::kInsert, {pc::scan::kIns, pc::scan::kIns, 146, 162}},
      {Key::kDelete, {pc::scan::kDel, pc::scan::kDel, 147, 163}},
      {Key::kF11, {133, 135, 137, 139}},
      {Key::kF12, {134, 136, 138, 140}},
  };
  for (const Row& row : kRows) {
    if (row.key != key) continue;
    const int code = row.codes[which];
    return code < 0 ? std::string(1, static_cast<char>(-code))
                    : ext(static_cast<unsigned char>(code));
  }
  // F1..F10: 59..68 plain, 84..93 with Shift, 94..103 with Ctrl, 104..113
  // with Alt.
  static constexpr int kFirstF[4] = {pc::scan::kF1, 84, 94, 104};
  return ext(static_cast<unsigned char>(kFirstF[which] +
                                        (static_cast<int>(key) - static_cast<int>(Key::kF1))));
}

// Alt plus a letter or a digit: code 0 and the key's Alt scan code (Alt+1..9
// and Alt+0 are 120..129); nullopt for other characters.
inline std::optional<std::string> PcAltKey(char c) {
  unsigned char scan = pc::scan::AltLetter(c);
  if (c >= '1' && c <= '9') scan = static_cast<unsigned char>(120 + (c - '1'));
  if (c == '0') scan = 129;
  if (scan == 0) return std::nullopt;
  return pc::ExtendedKey(scan);
}

// Ctrl plus a letter: the control character (Ctrl+A is 1 .. Ctrl+Z 26).
inline std::optional<std::string> PcCtrlKey(char c) {
  if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 1));
  if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c - 'A' + 1));
  return std::nullopt;
}

// The PC key string of a key named in a script, the case of letters aside:
// a single character is itself; ENTER (or RETURN), ESC, TAB, SPACE,
// BACKSPACE, UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, INS, DEL and
// F1..F10 are those keys alone; ALT+letter is the letter with Alt; code:N is
// the character of code N and ext:N code 0 with scan code N (N up to 255).
// nullopt for any other name.
std::optional<std::string> PcKeyByName(std::string_view name);

// The name a script gives a PC key string, the way back of PcKeyByName: a
// printable character is itself, a named key its name, anything else code:N
// or ext:N.
std::string PcKeyName(std::string_view key);

// A number of one to nine decimal digits, as key names and scripts write
// them; false for anything else.
bool ParseDecimal(std::string_view s, int& out);

}  // namespace quillon::frontends
