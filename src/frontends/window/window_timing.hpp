// The window's own times, on the program's clock: the blink of the text
// cursor, how long a notice stays in the title, and when a wait wakes to
// show either.
#pragma once

#include <algorithm>

#include "pc/clock.hpp"

namespace quillon::window {

// The text cursor is on for 8 frames of 60 Hz and off for 8 (about 133 ms
// each), as on a colour adapter, whose blinking characters take 16 frames
// a phase, twice as long.
inline constexpr int kCursorBlinkFrames = 8;
inline constexpr int kAttributeBlinkFrames = 16;
inline constexpr pc::Nanos kBlinkHalf = pc::kNanosPerSecond * kCursorBlinkFrames / 60;
// How long a notice stays in the title.
inline constexpr pc::Nanos kNoticeTime = 4 * pc::kNanosPerSecond;

// Whether the blinking text cursor is in its visible half at now.
constexpr bool CursorPhaseOn(pc::Nanos now) {
  return (now / kBlinkHalf) % 2 == 0;
}
// When the text cursor next turns on or off after now.
constexpr pc::Nanos NextBlinkEdge(pc::Nanos now) {
  return (now / kBlinkHalf + 1) * kBlinkHalf;
}

// When a notice shown at now ends; never 0, which stands for none.
constexpr pc::Nanos NoticeEnd(pc::Nanos now) {
  return std::max<pc::Nanos>(now + kNoticeTime, 1);
}

// When a wait until deadline wakes: at the deadline, or sooner at the text
// cursor's next blink (while it blinks) or when the notice ends (notice_until,
// 0: no notice).
constexpr pc::Nanos WakeAt(pc::Nanos now, pc::Nanos deadline, bool cursor_blinks,
                           pc::Nanos notice_until) {
  pc::Nanos wake = deadline;
  if (cursor_blinks) wake = std::min(wake, NextBlinkEdge(now));
  if (notice_until != 0) wake = std::min(wake, notice_until);
  return wake;
}

}  // namespace quillon::window
