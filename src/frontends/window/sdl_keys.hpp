// SDL keyboard events as PC key strings, through the shared key table.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

namespace quillon::window {

struct KeyDown {
  // The PC key string the press gives, if any.
  std::optional<std::string> key;
  // True when the press was taken whole (Alt or Ctrl with a letter), so the
  // text SDL may report for it must not be queued as well.
  bool swallow_text = false;
};

// A key press. Printable characters are left to text input (KeyDown with no
// key), except with Alt or Ctrl held; with Num Lock off the keypad gives the
// cursor and editing keys.
KeyDown TranslateKeyDown(const SDL_Keysym& keysym);

// The keys the window keeps for itself; the program never sees them.
enum class HostKey {
  kNone,
  kFullScreen,  // Alt+Enter and F11 switch full screen on and off
  kBreak,       // Ctrl+C and Ctrl+Break stop the program, as a break does
};
HostKey HostKeyOf(const SDL_Keysym& keysym);

// The code page 437 characters of a text input event; characters that code
// page 437 lacks are dropped.
std::vector<char> TranslateText(const char* utf8);

}  // namespace quillon::window
