// The bytes that switch the terminal's modes the program wants beyond what
// ncurses sets (mouse reports, the meta key) and the bytes that put every
// mode back at the end or after a crash.
#pragma once

#include <string>

namespace quillon::terminal {

// How the mouse reaches the program.
enum class MouseWay {
  kNone,     // no mouse reports
  kReports,  // xterm's reports, read from the input by the decoder
  kCurses,   // ncurses' own mouse layer (the Linux console with gpm)
};

// The terminfo strings the bytes are made from ("" where the entry has none).
struct ModeCapabilities {
  std::string xm;  // the mouse report switch, with one parameter (1 on, 0 off)
  std::string sgr0, cnorm, rmkx, rmcup;
};

struct ModeBytes {
  std::string mouse_on, mouse_off;
  std::string meta_on, meta_off;
  // Everything back: the mouse, the meta key, attributes, cursor, keypad
  // and the normal screen.
  std::string restore;
  bool operator==(const ModeBytes&) const = default;
};

// meta_mode: the terminal can switch its meta key (xterm's metaSendsEscape).
ModeBytes ModeBytesFor(MouseWay mouse, bool meta_mode, const ModeCapabilities& caps);

// The strings of the terminfo entry ncurses has loaded.
ModeCapabilities CapabilitiesOfTerminal();
// Sets ncurses up for the mouse coming that way, once it has started.
void ListenForMouse(MouseWay mouse);

}  // namespace quillon::terminal
