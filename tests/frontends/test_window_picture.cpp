// What the window draws again, without a window: the picture it keeps up to
// date from the presentation core, and the rectangles it hands to the
// scaler. A window that copies only the damaged rectangles of each update
// must end with exactly the picture it was given.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "frontends/common/picture.hpp"
#include "frontends/window/window_picture.hpp"
#include "frontends/window/window_timing.hpp"
#include "pc/interrupts.hpp"
#include "pc/mouse_driver.hpp"
#include "pc/video.hpp"

namespace quillon::window {
namespace {

constexpr pc::Nanos kOn = 0;                // the text cursor's visible half
constexpr pc::Nanos kOff = kBlinkHalf + 1;  // its hidden half

class WindowPictureTest : public ::testing::Test {
 public:
  void SetUp() override { mouse.Install(table); }
  void MouseCursor(bool show) {
    pc::Registers r{};
    r.ax = show ? 1 : 2;
    mouse.Handle(r);
  }
  // One update; the damaged parts copied into what the window shows.
  const frontends::Image& Update(pc::Nanos now) {
    const frontends::Image& picture = window.Update(video, mouse, now, damage);
    if (shown.rgb.size() != picture.rgb.size()) shown = picture;
    for (const Rect& r : damage) {
      EXPECT_GE(r.x, 0);
      EXPECT_GE(r.y, 0);
      EXPECT_LE(r.x + r.w, picture.width);
      EXPECT_LE(r.y + r.h, picture.height);
      for (int y = r.y; y < r.y + r.h; ++y) {
        const std::size_t at = (static_cast<std::size_t>(y) * picture.width + r.x) * 3;
        std::copy_n(&picture.rgb[at], static_cast<std::size_t>(r.w) * 3, &shown.rgb[at]);
      }
    }
    return picture;
  }
  frontends::Image Rendered(bool text_cursor) const {
    frontends::RenderOptions options;
    options.mouse = &mouse;
    options.text_cursor = text_cursor;
    return frontends::RenderScreen(video, options);
  }

  pc::Video video;
  pc::InterruptTable table;
  pc::MouseDriver mouse;
  WindowPicture window;
  std::vector<Rect> damage;
  frontends::Image shown;
};

TEST_F(WindowPictureTest, DarkUntilTheProgramDrawsThenAllOfItOnce) {
  const frontends::Image& first = Update(kOn);
  EXPECT_EQ(damage, (std::vector<Rect>{{0, 0, 640, 400}}));
  EXPECT_EQ(first.rgb, std::vector<std::uint8_t>(640 * 400 * 3, 0)) << "not dark";
  Update(kOn);
  EXPECT_TRUE(damage.empty()) << "nothing changed";

  video.SetMode(pc::kTextMode);
  video.SetCell(0, 0, pc::Cell{'A', 0x1E});
  EXPECT_EQ(Update(kOn).rgb, Rendered(true).rgb);
  EXPECT_EQ(damage, (std::vector<Rect>{{0, 0, 640, 400}}));
}

// Each change damages the cells it touches, as bands of rows, and nothing
// else; the picture is the renderer's, with the text cursor in its phase.
TEST_F(WindowPictureTest, DamageIsTheChangedCellsAndTheBlinkingCursor) {
  video.SetMode(pc::kTextMode);
  video.SetCursor(24, 79);
  Update(kOn);
  struct Case {
    const char* what;
    std::function<void(pc::Video&, WindowPictureTest&)> change;
    pc::Nanos now;
    std::vector<Rect> damage;
    bool cursor_drawn;
  };
  const Case cases[] = {
      {"one cell",
       [](pc::Video& v, auto&) {
         v.SetCell(6, 22, pc::Cell{'X', 0x70});
       },
       kOn,
       {{22 * 8, 6 * 16, 8, 16}},
       true},
      {"two rows of a bar",
       [](pc::Video& v, auto&) {
         for (int c = 30; c < 62; ++c) {
           v.SetCell(7, c, pc::Cell{' ', 0x70});
           v.SetCell(8, c, pc::Cell{' ', 0x1F});
         }
       },
       kOn,
       {{30 * 8, 7 * 16, 32 * 8, 32}},
       true},
      {"two bands, first to last column",
       [](pc::Video& v, auto&) {
         v.SetCell(2, 3, pc::Cell{'a', 0x07});
         v.SetCell(2, 70, pc::Cell{'b', 0x07});
         v.SetCell(10, 5, pc::Cell{'c', 0x07});
       },
       kOn,
       {{3 * 8, 2 * 16, 68 * 8, 16}, {5 * 8, 10 * 16, 8, 16}},
       true},
      {"the cursor blinks off", [](pc::Video&, auto&) {}, kOff, {{79 * 8, 24 * 16, 8, 16}}, false},
      {"the cursor stays off", [](pc::Video&, auto&) {}, kOff + 1, {}, false},
      {"the cursor moves while off",
       [](pc::Video& v, auto&) { v.SetCursor(0, 0); },
       kOff,
       {},
       false},
      {"the cursor blinks on", [](pc::Video&, auto&) {}, kOn, {{0, 0, 8, 16}}, true},
      {"the cursor moves while on",
       [](pc::Video& v, auto&) { v.SetCursor(0, 2); },
       kOn,
       {{0, 0, 24, 16}},
       true},
      {"the mouse cursor shows",
       [](pc::Video&, auto& t) { t.MouseCursor(true); },
       kOn,
       {{40 * 8, 12 * 16, 8, 16}},
       true},
      {"the mouse moves a row down",
       [](pc::Video&, auto& t) { t.mouse.MoveTo(40 * 8, 13 * 8); },
       kOn,
       {{40 * 8, 12 * 16, 8, 32}},
       true},
      {"the mouse moves within its cell",
       [](pc::Video&, auto& t) { t.mouse.MoveTo(40 * 8 + 5, 13 * 8 + 7); },
       kOn,
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change(video, *this);
    const frontends::Image& picture = Update(c.now);
    EXPECT_EQ(damage, c.damage);
    EXPECT_EQ(picture.rgb, Rendered(c.cursor_drawn).rgb);
    EXPECT_EQ(shown.rgb, picture.rgb) << "the damage left out a changed part";
  }
}

// Frame by frame at 60 Hz on the program's clock, the text cursor's cell is
// drawn again every 8 frames, the cursor on for 8 and off for 8 (about
// 133 ms each), and in no other frame.
TEST_F(WindowPictureTest, TheTextCursorTogglesEveryEighthFrame) {
  video.SetMode(pc::kTextMode);
  video.SetCursor(12, 40);
  Update(0);
  std::vector<int> toggles;
  bool on = true;
  for (int frame = 1; frame <= 64; ++frame) {
    const pc::Nanos now = static_cast<pc::Nanos>(frame) * pc::kNanosPerSecond / 60;
    const frontends::Image& picture = Update(now);
    if (damage.empty()) continue;
    EXPECT_EQ(damage, (std::vector<Rect>{{40 * 8, 12 * 16, 8, 16}})) << "frame " << frame;
    toggles.push_back(frame);
    on = !on;
    EXPECT_EQ(picture.rgb, Rendered(on).rgb) << "frame " << frame;
  }
  EXPECT_EQ(toggles, (std::vector<int>{8, 16, 24, 32, 40, 48, 56, 64}));
}

// With the screen-reader option the cursor stands still: drawn once, and
// no frame draws its cell again.
TEST_F(WindowPictureTest, ASteadyCursorIsDrawnOnceAndNeverBlinks) {
  window.SteadyCursor(true);
  video.SetMode(pc::kTextMode);
  video.SetCursor(12, 40);
  EXPECT_EQ(Update(0).rgb, Rendered(true).rgb);
  for (int frame = 1; frame <= 64; ++frame) {
    const pc::Nanos now = static_cast<pc::Nanos>(frame) * pc::kNanosPerSecond / 60;
    EXPECT_EQ(Update(now).rgb, Rendered(true).rgb) << "frame " << frame;
    EXPECT_TRUE(damage.empty()) << "frame " << frame;
  }
}

TEST_F(WindowPictureTest, GraphicsModeHasNoTextCursorAndDamagesItsCells) {
  video.SetMode(pc::kGraphicsMode);
  Update(kOn);
  video.DrawGlyph(3, 10, 'Q');
  Update(kOn);
  EXPECT_EQ(damage, (std::vector<Rect>{{10 * 8, 3 * 16, 8, 16}}));
  Update(kOff);
  EXPECT_TRUE(damage.empty()) << "a blink in graphics mode";
  video.SetMode(pc::kTextMode);
  Update(kOn);
  EXPECT_EQ(damage, (std::vector<Rect>{{0, 0, 640, 400}})) << "a change of mode";
}

// Random changes of every kind, at random times: copying only the damage
// keeps the window's copy equal to the picture.
TEST_F(WindowPictureTest, CopyingTheDamageAloneKeepsThePicture) {
  std::mt19937 rng(7);
  MouseCursor(true);
  pc::Nanos now = 0;
  for (int step = 0; step < 300; ++step) {
    switch (rng() % 7) {
      case 0:
        video.SetMode(rng() % 4 == 0 ? pc::kGraphicsMode : pc::kTextMode);
        break;
      case 1:
      case 2:
        video.SetCell(static_cast<int>(rng() % 25), static_cast<int>(rng() % 80),
                      pc::Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())});
        break;
      case 3:
        video.SetPixel(static_cast<int>(rng() % 640), static_cast<int>(rng() % 200), true);
        break;
      case 4:
        video.SetCursor(static_cast<int>(rng() % 25), static_cast<int>(rng() % 80));
        break;
      case 5:
        mouse.MoveTo(static_cast<int>(rng() % 640), static_cast<int>(rng() % 200));
        break;
      default:
        MouseCursor(rng() % 3 != 0);
        break;
    }
    now += static_cast<pc::Nanos>(rng() % (2 * kBlinkHalf));
    const frontends::Image& picture = Update(now);
    ASSERT_EQ(shown.rgb, picture.rgb) << "step " << step;
  }
}

}  // namespace
}  // namespace quillon::window
