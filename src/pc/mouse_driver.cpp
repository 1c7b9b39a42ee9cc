/*
 * Keeps the pointer and button state between two sides: front ends change it through moves and
 * presses, and the program reads and sets it through the interrupt handler. Each change of
 * position or range ends by confining the position.
 */
#include "pc/mouse_driver.hpp"

#include <algorithm>
#include <utility>

namespace quillon::pc {

void MouseDriver::Install(InterruptTable& table) {
  if (!installed_) {
    installed_ = true;
    Reset();
  }
  table.Set(kMouseInterrupt, Vector{0xC800, 0x0010}, [this](Registers& r) { Handle(r); });
}

// Buttons held or latched and the running counts survive a reset.
void MouseDriver::Reset() {
  show_counter_ = -1;
  min_x_ = 0;
  max_x_ = 639;
  min_y_ = 0;
  max_y_ = 199;
  x_ = 320;
  y_ = 100;
}

void MouseDriver::Confine() {
  x_ = std::clamp(x_, min_x_, max_x_);
  y_ = std::clamp(y_, min_y_, max_y_);
}

void MouseDriver::Handle(Registers& r) {
  const auto as_int = [](std::uint16_t v) {
    return static_cast<int>(static_cast<std::int16_t>(v));
  };
  switch (r.ax) {
    case 0:
      Reset();
      r.ax = 0xFFFF;
      r.bx = kButtonCount;
      break;
    case 1:
      // Stops at 0, so extra shows do not add up, while two hides from 0 need two shows.
      if (show_counter_ < 0) ++show_counter_;
      break;
    case 2:
      --show_counter_;
      break;
    case 3:
      // Left pressed and released before this read leaves down_ 0 and latched_ 1: this read
      // reports 1, the next 0.
      r.bx = static_cast<std::uint16_t>(down_ | latched_);
      last_read_buttons_ = down_ | latched_;
      ++reads_;
      latched_ = 0;
      r.cx = static_cast<std::uint16_t>(x_);
      r.dx = static_cast<std::uint16_t>(y_);
      break;
    case 4:
      x_ = as_int(r.cx);
      y_ = as_int(r.dx);
      Confine();
      ++placements_;
      break;
    case 7:
    case 8: {
      int lo = as_int(r.cx), hi = as_int(r.dx);
      // Clamping needs the lower bound first, so reversed limits are swapped.
      if (lo > hi) std::swap(lo, hi);
      if (r.ax == 7) {
        min_x_ = lo;
        max_x_ = hi;
      } else {
        min_y_ = lo;
        max_y_ = hi;
      }
      Confine();
      break;
    }
    default:
      break;
  }
}

void MouseDriver::MoveTo(int x, int y) {
  if (tap_ != nullptr) tap_->Move(x, y);
  x_ = x;
  y_ = y;
  Confine();
}

void MouseDriver::Press(int mask) {
  if (tap_ != nullptr) tap_->Press(mask);
  down_ |= mask;
  latched_ |= mask;
}

void MouseDriver::Release(int mask) {
  if (tap_ != nullptr) tap_->Release(mask);
  down_ &= ~mask;
}

}  // namespace quillon::pc
