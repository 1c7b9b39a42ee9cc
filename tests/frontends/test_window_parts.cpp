// The parts of the window front end that need no display: where the picture
// goes and how it is scaled, SDL keys as PC key strings, and the keys the
// window keeps for itself.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <span>

#include "frontends/window/picture_scale.hpp"
#include "frontends/window/sdl_keys.hpp"
#include "frontends/window/window.hpp"
#include "pc/clock.hpp"
#include "pc/machine.hpp"
#include "scaled_picture.hpp"
#include "scoped_env.hpp"

namespace quillon::window {
namespace {

TEST(PictureRect, TheLargest4To3AreaOrWholeMultiplesOf640x480) {
  struct Case {
    int w, h;
    Scaling scaling;
    Rect want;
  };
  constexpr Scaling kFit = Scaling::kFit, kInteger = Scaling::kInteger;
  const Case cases[] = {
      {640, 480, kFit, {0, 0, 640, 480}},
      {1366, 768, kFit, {171, 0, 1024, 768}},
      {1920, 1080, kFit, {240, 0, 1440, 1080}},
      {1600, 1200, kFit, {0, 0, 1600, 1200}},
      {900, 300, kFit, {250, 0, 400, 300}},
      {1279, 959, kFit, {0, 0, 1279, 959}},
      {1366, 749, kFit, {183, 0, 999, 749}},
      {640, 480, kInteger, {0, 0, 640, 480}},
      {1280, 960, kInteger, {0, 0, 1280, 960}},
      {1600, 1200, kInteger, {160, 120, 1280, 960}},
      {1920, 1080, kInteger, {320, 60, 1280, 960}},
      {800, 480, kInteger, {80, 0, 640, 480}},
      {1279, 959, kInteger, {319, 239, 640, 480}},
      // Below 640 x 480 both give the largest 4:3 area.
      {500, 500, kInteger, {0, 62, 500, 375}},
      {639, 479, kInteger, {0, 0, 639, 479}},
      {400, 200, kFit, {66, 0, 267, 200}},
      {500, 300, kFit, {50, 0, 400, 300}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PictureRect(c.w, c.h, c.scaling), c.want)
        << c.w << "x" << c.h << (c.scaling == kFit ? " fit" : " integer");
}

frontends::Image Noise(std::mt19937& rng) {
  frontends::Image img;
  img.width = 640;
  img.height = 400;
  img.rgb.resize(640 * 400 * 3);
  for (auto& b : img.rgb) b = static_cast<std::uint8_t>(rng() & 0xC0);
  return img;
}

// A changed part of the picture drawn alone leaves the window exactly as a
// full redraw of the new picture would, for whole and broken scales.
TEST(ScaleRegion, PartialRedrawEqualsFullRescale) {
  std::mt19937 rng(3);
  for (const auto& [w, h] : {std::pair{1280, 960},
                             {1600, 1200},
                             {500, 500},
                             {640, 480},
                             {320, 240},
                             {900, 300},
                             {1366, 768},
                             {700, 525}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    const Rect area = PictureRect(w, h);
    std::vector<std::uint32_t> window(static_cast<std::size_t>(w) * h, 0);
    frontends::Image picture = Noise(rng);
    ScaleRegion(picture, Rect{0, 0, 640, 400}, area, window.data(), w * 4);
    const Rect change{37, 101, 29, 17};
    for (int y = change.y; y < change.y + change.h; ++y)
      for (int x = change.x; x < change.x + change.w; ++x) picture.rgb[(y * 640 + x) * 3] ^= 0xFF;
    const Rect wrote = ScaleRegion(picture, change, area, window.data(), w * 4);
    EXPECT_GT(wrote.w, 0);

    const frontends::Image full = ScaleImage(picture, area.w, area.h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::uint32_t want = 0;
        if (area.Contains(x, y)) {
          const std::uint8_t* p = &full.rgb[((y - area.y) * area.w + (x - area.x)) * 3];
          want = 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2];
        }
        ASSERT_EQ(window[y * w + x], want) << x << "," << y;
      }
    }
  }
}

TEST(ScaleImage, WholeScalesRepeatEachPixel) {
  frontends::Image img;
  img.width = 640;
  img.height = 400;
  img.rgb.assign(640 * 400 * 3, 0);
  img.rgb[(1 * 640 + 2) * 3] = 0xFF;  // pixel (2, 1)
  const frontends::Image big = ScaleImage(img, 1280, 800);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(big.rgb[(y * 1280 + x) * 3], (x / 2 == 2 && y / 2 == 1) ? 0xFF : 0)
          << x << "," << y;
}

// Lines one picture pixel thick, short as a hyphen or a glyph's stroke, on
// a field, light on dark and dark on light: scaled into the window at any
// size each keeps a window line of its own colour (whole-number and nearest
// scales), at least half of it (other enlargements) or, shrunk, all of its
// colour in a fainter line (never a gap), and spreads
// over no more window lines than its share plus one blended edge.
TEST(ScaleImage, OnePixelLinesNeitherVanishNorSmear) {
  struct Colours {
    std::uint32_t field, line;
  };
  const Colours colours[] = {{0x0000AA, 0xFFFFFF}, {0xAAAAAA, 0x000000}};
  const int rows[] = {0, 13, 57, 158, 241, 322, 399};
  const int cols[] = {0, 9, 77, 300, 413, 555, 639};
  const std::pair<int, int> windows[] = {{320, 240},   {900, 300}, {500, 420},  {640, 480},
                                         {700, 525},   {800, 600}, {1024, 768}, {1366, 768},
                                         {1920, 1080}, {1280, 960}};
  for (const Colours& c : colours) {
    for (const bool across : {true, false}) {
      frontends::Image img;
      img.width = 640;
      img.height = 400;
      img.rgb.resize(640 * 400 * 3);
      const auto put = [&](int x, int y, std::uint32_t rgb) {
        std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
        p[0] = static_cast<std::uint8_t>(rgb >> 16);
        p[1] = static_cast<std::uint8_t>(rgb >> 8);
        p[2] = static_cast<std::uint8_t>(rgb);
      };
      for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) put(x, y, c.field);
      // Lines across: 7 pixels long at columns 300 to 306; lines down: 8
      // pixels long at rows 196 to 203.
      for (const int at : across ? std::span<const int>(rows) : std::span<const int>(cols))
        for (int k = 0; k < (across ? 7 : 8); ++k)
          across ? put(300 + k, at, c.line) : put(at, 196 + k, c.line);

      for (const auto& [w, h] : windows) {
        const Rect area = PictureRect(w, h);
        const frontends::Image out = ScaleImage(img, area.w, area.h);
        // Along the line's axis n picture pixels become d window pixels.
        const int n = across ? 400 : 640, d = across ? area.h : area.w;
        const int mid = across ? 303 : 199, other_n = across ? 640 : 400;
        const int other_d = across ? area.w : area.h;
        const int cut = (2 * mid + 1) * other_d / (2 * other_n);
        const int red_field = static_cast<int>(c.field >> 16),
                  red_line = static_cast<int>(c.line >> 16);
        for (const int at : across ? std::span<const int>(rows) : std::span<const int>(cols)) {
          SCOPED_TRACE(testing::Message() << w << "x" << h << (across ? " row " : " column ") << at
                                          << " field " << std::hex << c.field);
          const int lo = std::max(0, (at - 5) * d / n), hi = std::min(d, (at + 6) * d / n + 1);
          double peak = 0, sum = 0;
          int marked = 0;
          for (int i = lo; i < hi; ++i) {
            const std::size_t px = across ? static_cast<std::size_t>(i) * area.w + cut
                                          : static_cast<std::size_t>(cut) * area.w + i;
            const int red = out.rgb[px * 3];
            const double share = static_cast<double>(red - red_field) / (red_line - red_field);
            peak = std::max(peak, share);
            sum += share;
            if (red != red_field) ++marked;
          }
          const bool exact = d == n || d % n == 0 || area.w % 640 == 0;
          if (exact) {
            EXPECT_EQ(peak, 1.0);
          } else if (d < n) {
            // Shrunk, the line is fainter by the scale and all of it is
            // there: its shares add up to d / n of a window line.
            EXPECT_NEAR(sum, static_cast<double>(d) / n, 0.02);
            EXPECT_GE(peak, 0.5 * d / n);
          } else {
            EXPECT_GE(peak, 0.5);
          }
          EXPECT_GE(marked, 1);
          EXPECT_LE(marked, (d + n - 1) / n + 1);
        }
      }
    }
  }
}

// The picture as the area of each of its pixels under each window pixel
// makes it, worked out in floating point for the whole rectangle at once.
std::vector<double> AreaWeighted(const frontends::Image& img, int w, int h, int channel) {
  std::vector<double> out(static_cast<std::size_t>(w) * h, 0);
  const double sx = static_cast<double>(img.width) / w, sy = static_cast<double>(img.height) / h;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      for (int v = static_cast<int>(y * sy); v < img.height && v < (y + 1) * sy; ++v) {
        const double cy = std::min<double>(v + 1, (y + 1) * sy) - std::max<double>(v, y * sy);
        for (int u = static_cast<int>(x * sx); u < img.width && u < (x + 1) * sx; ++u) {
          const double cx = std::min<double>(u + 1, (x + 1) * sx) - std::max<double>(u, x * sx);
          sum += cx * cy * img.rgb[(static_cast<std::size_t>(v) * img.width + u) * 3 + channel];
        }
      }
      out[static_cast<std::size_t>(y) * w + x] = sum / (sx * sy);
    }
  }
  return out;
}

// Below 640 x 480, in either scaling mode, and at sizes between whole
// multiples, every window pixel is the area-weighted mean of the picture
// pixels it covers (to the rounding of one step), for a picture of text
// strokes one pixel wide: no column or row of it is ever dropped, a stroke
// never becomes a gap or another stroke's colour.
TEST(ScaleImage, EveryWindowPixelIsTheAreaWeightedMeanOfThePicturePixelsItCovers) {
  std::mt19937 rng(11);
  frontends::Image img;
  img.width = 640;
  img.height = 400;
  img.rgb.resize(640 * 400 * 3);
  // Vertical and horizontal one-pixel strokes at every spacing from 1 to 3,
  // on blue; noise in the lower half.
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
      const bool stroke = y < 200 ? (x % (2 + (y / 16) % 3) == 0) || (y % (2 + (x / 16) % 3) == 0)
                                  : (rng() & 1) != 0;
      p[0] = stroke ? 0xFF : 0x00;
      p[1] = stroke ? 0xFF : 0x00;
      p[2] = stroke ? 0xFF : 0xAA;
    }
  }
  for (const auto& [w, h] : {std::pair{500, 375}, {320, 240}, {639, 479}, {900, 300}, {700, 525}})
    for (const Scaling scaling : {Scaling::kFit, Scaling::kInteger}) {
      const Rect area = PictureRect(w, h, scaling);
      if (area.w % 640 == 0) continue;  // whole multiples: by nearest neighbour
      SCOPED_TRACE(testing::Message() << w << "x" << h << " area " << area.w << "x" << area.h
                                      << (scaling == Scaling::kFit ? " fit" : " integer"));
      const frontends::Image out = ScaleImage(img, area.w, area.h);
      for (int channel = 0; channel < 3; ++channel) {
        const std::vector<double> want = AreaWeighted(img, area.w, area.h, channel);
        int worst = -1;
        double worst_diff = 0;
        for (std::size_t i = 0; i < want.size(); ++i) {
          const double diff = std::abs(out.rgb[i * 3 + channel] - want[i]);
          if (diff > worst_diff) {
            worst_diff = diff;
            worst = static_cast<int>(i);
          }
        }
        EXPECT_LE(worst_diff, 1.0)
            << "channel " << channel << " at " << worst % area.w << "," << worst / area.w << ": "
            << int{out.rgb[worst * 3 + channel]} << " against " << want[worst];
      }
    }
}

SDL_Keysym Sym(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Keysym k{};
  k.sym = sym;
  k.mod = mod;
  return k;
}

TEST(SdlKeys, KeyPressesBecomePcKeyStrings) {
  const std::string none = "-";
  const auto ext = [](int scan) { return std::string{'\0', static_cast<char>(scan)}; };
  struct Case {
    SDL_Keysym key;
    std::string want;  // none: left to text input
    bool swallow;
  };
  const Case cases[] = {
      {Sym(SDLK_UP), ext(72), false},
      {Sym(SDLK_DOWN), ext(80), false},
      {Sym(SDLK_HOME), ext(71), false},
      {Sym(SDLK_DELETE), ext(83), false},
      {Sym(SDLK_F1), ext(59), false},
      {Sym(SDLK_F10), ext(68), false},
      {Sym(SDLK_F12), ext(134), false},
      {Sym(SDLK_RETURN), "\r", false},
      {Sym(SDLK_KP_ENTER), "\r", false},
      {Sym(SDLK_ESCAPE), "\x1b", false},
      {Sym(SDLK_BACKSPACE), "\b", false},
      {Sym(SDLK_TAB, KMOD_LSHIFT), ext(15), false},
      // Modifiers with the named keys, as an enhanced PC keyboard gives them.
      {Sym(SDLK_DOWN, KMOD_LSHIFT), ext(80), false},
      {Sym(SDLK_DOWN, KMOD_RCTRL), ext(145), false},
      {Sym(SDLK_UP, KMOD_LALT), ext(152), false},
      {Sym(SDLK_F1, KMOD_LSHIFT), ext(84), false},
      {Sym(SDLK_F10, KMOD_LCTRL | KMOD_LSHIFT), ext(103), false},
      {Sym(SDLK_F12, KMOD_LALT), ext(140), false},
      {Sym(SDLK_RETURN, KMOD_LCTRL), "\n", false},
      // Ctrl+F5 and Ctrl+F8 reach the machine as the PC gives them; what
      // they do is decided above the front ends.
      {Sym(SDLK_F5, KMOD_LCTRL), ext(0x62), false},
      {Sym(SDLK_F8, KMOD_RCTRL), ext(0x65), false},
      // The keypad: cursor keys without Num Lock, digits (text) with it.
      {Sym(SDLK_KP_8), ext(72), true},
      {Sym(SDLK_KP_2), ext(80), true},
      {Sym(SDLK_KP_PERIOD), ext(83), true},
      {Sym(SDLK_KP_8, KMOD_NUM), none, false},
      // Alt and Ctrl with a letter.
      {Sym(SDLK_x, KMOD_LALT), ext(45), true},
      {Sym(SDLK_n, KMOD_RALT), ext(49), true},
      {Sym(SDLK_1, KMOD_LALT), ext(120), true},
      {Sym(SDLK_a, KMOD_LCTRL), "\x01", true},
      // Printable keys come as text.
      {Sym(SDLK_a), none, false},
      {Sym(SDLK_a, KMOD_LSHIFT), none, false},
      {Sym(SDLK_5), none, false},
      {Sym(SDLK_LSHIFT), none, false},
  };
  for (const Case& c : cases) {
    const KeyDown down = TranslateKeyDown(c.key);
    SCOPED_TRACE(testing::Message() << "key " << SDL_GetKeyName(c.key.sym) << " mod " << c.key.mod);
    EXPECT_EQ(down.key.value_or(none), c.want);
    EXPECT_EQ(down.swallow_text, c.swallow);
  }
}

TEST(WindowKeys, FullScreenAndBreakStayWithTheWindow) {
  struct Case {
    SDL_Keysym key;
    HostKey want;
  };
  const Case cases[] = {
      {Sym(SDLK_RETURN, KMOD_LALT), HostKey::kFullScreen},
      {Sym(SDLK_KP_ENTER, KMOD_RALT), HostKey::kFullScreen},
      {Sym(SDLK_RETURN, KMOD_LALT | KMOD_LSHIFT), HostKey::kFullScreen},
      {Sym(SDLK_F11), HostKey::kFullScreen},
      {Sym(SDLK_F11, KMOD_NUM), HostKey::kFullScreen},
      {Sym(SDLK_F11, KMOD_LSHIFT), HostKey::kNone},  // Shift+F11 is the program's
      {Sym(SDLK_F11, KMOD_RCTRL), HostKey::kNone},
      {Sym(SDLK_RETURN), HostKey::kNone},
      {Sym(SDLK_c, KMOD_LCTRL), HostKey::kBreak},
      {Sym(SDLK_PAUSE, KMOD_RCTRL), HostKey::kBreak},
      {Sym(SDLK_c), HostKey::kNone},
      {Sym(SDLK_c, KMOD_LALT), HostKey::kNone},
      {Sym(SDLK_PAUSE), HostKey::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HostKeyOf(c.key), c.want) << SDL_GetKeyName(c.key.sym) << " mod " << c.key.mod;
}

TEST(SdlKeys, TextBecomesCodePage437) {
  EXPECT_EQ(TranslateText("aZ 9"), (std::vector<char>{'a', 'Z', ' ', '9'}));
  // e acute, u umlaut, Greek capital omega; the euro sign is not in code
  // page 437, and control characters are not text.
  EXPECT_EQ(TranslateText("\xc3\xa9\xc3\xbc\xce\xa9\xe2\x82\xac\x01"),
            (std::vector<char>{'\x82', '\x81', '\xea'}));
  // Broken UTF-8 is skipped, not read past.
  EXPECT_EQ(TranslateText("\xc3(x\x80"), (std::vector<char>{'(', 'x'}));
}

// A notice from the host side stands in the window's title for a few
// seconds of the program's clock, then the title is the program's name
// again. (SDL's offscreen driver: a window without a display.)
TEST(WindowNotice, StandsInTheTitleForAFewSecondsThenTheNameReturns) {
  test::ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
  pc::VirtualClock clock;
  pc::Machine m(clock);
  std::string error;
  std::unique_ptr<pc::FrontEnd> f = CreateWindowFrontEnd(m, frontends::WindowOptions{}, error);
  ASSERT_NE(f, nullptr) << error;
  SDL_Window* w = nullptr;
  for (Uint32 id = 1; id < 100 && w == nullptr; ++id) w = SDL_GetWindowFromID(id);
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(w), "Quillon");
  f->ShowNotice("screenshot saved as /tmp/q.png");
  f->Pump(m);
  EXPECT_STREQ(SDL_GetWindowTitle(w), "Quillon - screenshot saved as /tmp/q.png");
  clock.Advance(3 * pc::kNanosPerSecond);
  f->Pump(m);
  EXPECT_STREQ(SDL_GetWindowTitle(w), "Quillon - screenshot saved as /tmp/q.png");
  // A wait with nothing to do ends when the notice does.
  f->Wait(m, 60 * pc::kNanosPerSecond, false);
  EXPECT_STREQ(SDL_GetWindowTitle(w), "Quillon");
  f.reset();
}

}  // namespace
}  // namespace quillon::window
