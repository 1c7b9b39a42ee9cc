// The click that brings the window to the front only does that: a window
// manager gives the focus first and then passes the click on, so a button
// pressed this soon after the focus came, with no other input in between,
// reaches the program neither as a press nor, later, as a release.
#pragma once

#include <cstdint>

namespace quillon::window {

// Event times are SDL's milliseconds, which wrap.
inline constexpr std::uint32_t kFocusClickMillis = 250;

class FocusClick {
 public:
  void FocusGained(std::uint32_t at_ms) {
    focus_at_ = at_ms;
    fresh_ = true;
  }
  // A key or a pointer motion: a press after it is the user's own.
  void OtherInput() { fresh_ = false; }
  // The press of button mask at at_ms: true when the program gets it.
  bool Press(int mask, std::uint32_t at_ms);
  // Its release: true when the program gets it.
  bool Release(int mask);

 private:
  std::uint32_t focus_at_ = 0;
  bool fresh_ = false;
  int dropped_ = 0;  // buttons whose press was dropped, until released
};

}  // namespace quillon::window
