// The key strings the screens share, and the flush before a wait.
#pragma once

#include <string>

namespace quillon {

struct Program;

struct KeyState {
  // The last key string taken by the menu, a prompt or the error screen.
  std::string KeyString;
  // The key string of the key-wait prompt.
  std::string WaitKey;
};

// Takes every key that waits, so that type-ahead is not kept.
void FlushKeyboard(Program& p);

}  // namespace quillon
