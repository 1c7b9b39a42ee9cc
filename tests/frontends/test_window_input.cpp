// The window's input decisions, without a window: the click that brings it
// to the front, and when a wait wakes (the keys it keeps for itself are
// with the other keys, in test_window_parts.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/window/focus_click.hpp"
#include "frontends/window/window_timing.hpp"

namespace quillon::window {
namespace {

// A run of focus, input and buttons, and which presses and releases reach
// the program.
TEST(FocusClick, OnlyTheClickThatBringsTheWindowForwardIsDropped) {
  struct Step {
    char what;  // 'f' focus, 'i' other input, 'p' press, 'r' release
    int mask;
    std::uint32_t at_ms;
    bool passes;  // for 'p' and 'r'
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a click long after the focus",
       {{'f', 0, 1000, false}, {'p', 1, 1250, true}, {'r', 1, 1300, true}}},
      {"the focusing click",
       {{'f', 0, 1000, false},
        {'p', 1, 1249, false},
        {'r', 1, 1400, false},
        {'p', 1, 1500, true},
        {'r', 1, 1600, true}}},
      {"input between focus and click",
       {{'f', 0, 1000, false}, {'i', 0, 0, false}, {'p', 1, 1010, true}, {'r', 1, 1020, true}}},
      {"no focus event yet", {{'p', 2, 10, true}, {'r', 2, 20, true}}},
      {"a second button of the focusing click",
       {{'f', 0, 1000, false},
        {'p', 2, 1010, false},
        {'p', 1, 1020, true},
        {'r', 1, 1030, true},
        {'r', 2, 1040, false}}},
      {"across the wrap of SDL's clock",
       {{'f', 0, 0xFFFFFFF0u, false}, {'p', 1, 0x10, false}, {'r', 1, 0x20, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FocusClick focus;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      switch (s.what) {
        case 'f':
          focus.FocusGained(s.at_ms);
          break;
        case 'i':
          focus.OtherInput();
          break;
        case 'p':
          EXPECT_EQ(focus.Press(s.mask, s.at_ms), s.passes) << "step " << i;
          break;
        default:
          EXPECT_EQ(focus.Release(s.mask), s.passes) << "step " << i;
          break;
      }
    }
  }
}

TEST(WindowTiming, TheCursorBlinksAtEightFramesAndWaitsWakeForItAndTheNotice) {
  EXPECT_EQ(kBlinkHalf, 133'333'333) << "8 frames of 60 Hz";
  EXPECT_EQ(kAttributeBlinkFrames, 2 * kCursorBlinkFrames) << "characters blink at half the rate";
  EXPECT_TRUE(CursorPhaseOn(0));
  EXPECT_TRUE(CursorPhaseOn(kBlinkHalf - 1));
  EXPECT_FALSE(CursorPhaseOn(kBlinkHalf));
  EXPECT_FALSE(CursorPhaseOn(2 * kBlinkHalf - 1));
  EXPECT_TRUE(CursorPhaseOn(2 * kBlinkHalf));
  EXPECT_EQ(NextBlinkEdge(0), kBlinkHalf);
  EXPECT_EQ(NextBlinkEdge(kBlinkHalf), 2 * kBlinkHalf);

  const pc::Nanos s = pc::kNanosPerSecond;
  struct Case {
    pc::Nanos now, deadline;
    bool blinks;
    pc::Nanos notice_until, wake;
  };
  const Case cases[] = {
      {0, 10 * s, false, 0, 10 * s},
      {0, 10 * s, true, 0, kBlinkHalf},
      {0, kBlinkHalf / 2, true, 0, kBlinkHalf / 2},
      {s, 10 * s, false, 2 * s, 2 * s},
      {s, 10 * s, true, s + 1, s + 1},
      {0, 3 * s, false, NoticeEnd(0), 3 * s},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WakeAt(c.now, c.deadline, c.blinks, c.notice_until), c.wake)
        << c.now << " " << c.deadline << " " << c.blinks << " " << c.notice_until;
  EXPECT_EQ(NoticeEnd(0), 4 * s);
  EXPECT_EQ(NoticeEnd(-4 * s), 1) << "0 stands for no notice";
}

}  // namespace
}  // namespace quillon::window
