/*
 * Filters button presses and releases, keeping the dropped buttons in a mask so that both halves
 * of a click share one fate.
 */
#include "frontends/window/focus_click.hpp"

namespace quillon::window {

bool FocusClick::Press(int mask, std::uint32_t at_ms) {
  // Unsigned subtraction survives the wrap: 5 - 0xFFFFFFFB is 10 ms.
  const bool focusing = fresh_ && at_ms - focus_at_ < kFocusClickMillis;
  fresh_ = false;
  if (!focusing) return true;
  dropped_ |= mask;
  return false;
}

bool FocusClick::Release(int mask) {
  fresh_ = false;
  if ((dropped_ & mask) == 0) return true;
  dropped_ &= ~mask;
  return false;
}

}  // namespace quillon::window
