// The keys a front end can see, and the PC key strings they become in the
// BIOS keyboard queue. The terminal and the window translate their own input
// into these logical keys and share this one table, so both give the program
// the same codes.
#pragma once

#include <optional>
#include <string>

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

// The PC key string of a key: one character, or code 0 and the scan code.
inline std::string PcKey(Key key) {
  const auto ext = pc::ExtendedKey;
  switch (key) {
    case Key::kEnter:
      return "\r";
    case Key::kEscape:
      return "\x1b";
    case Key::kBackspace:
      return "\b";
    case Key::kTab:
      return "\t";
    case Key::kShiftTab:
      return ext(15);
    case Key::kUp:
      return ext(pc::scan::kUp);
    case Key::kDown:
      return ext(pc::scan::kDown);
    case Key::kLeft:
      return ext(pc::scan::kLeft);
    case Key::kRight:
      return ext(pc::scan::kRight);
    case Key::kHome:
      return ext(pc::scan::kHome);
    case Key::kEnd:
      return ext(pc::scan::kEnd);
    case Key::kPageUp:
      return ext(pc::scan::kPgUp);
    case Key::kPageDown:
      return ext(pc::scan::kPgDn);
    case Key::kInsert:
      return ext(pc::scan::kIns);
    case Key::kDelete:
      return ext(pc::scan::kDel);
    case Key::kF11:
      return ext(133);
    case Key::kF12:
      return ext(134);
    default:
      // F1..F10 are scan codes 59..68.
      return ext(static_cast<unsigned char>(pc::scan::kF1 +
                                            (static_cast<int>(key) - static_cast<int>(Key::kF1))));
  }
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

}  // namespace quillon::frontends
