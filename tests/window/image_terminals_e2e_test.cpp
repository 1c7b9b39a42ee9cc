// The real program in real terminal emulators that show images, on an X
// server (Xvfb): xterm with sixel graphics (-ti vt340) and kitty with its
// own protocol. A screenshot of the finished title holds the title in true
// pixels, and the menu after it no picture.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontends/common/picture.hpp"
#include "frontends/common/png.hpp"
#include "pc/font.hpp"
#include "quillon_run.hpp"
#include "wait.hpp"
#include "x_server.hpp"
#include "x_session.hpp"

namespace quillon::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kTitle = "quillon-in-a-terminal";

// A terminal emulator that shows images, its command up to the program's,
// and the border it leaves around its 80 x 25 cells.
struct TerminalCase {
  const char* name;
  std::vector<std::string> args;
  int border;
};

// Fonts with cells of at least 8 x 16 pixels: the picture at twice its
// height, as on a PC's screen.
const TerminalCase kTerminals[] = {
    {"xterm",
     {XTERM_BINARY, "-ti", "vt340", "-fa", "DejaVu Sans Mono", "-fs", "10", "-geometry",
      "80x25+0+0", "-title", kTitle, "-e"},
     2},
    // kitty draws with OpenGL: Mesa's software renderer under Xvfb.
    {"kitty",
     {"kitty", "--config", "NONE", "-o", "font_family=DejaVu Sans Mono", "-o", "font_size=10", "-o",
      "initial_window_width=80c", "-o", "initial_window_height=25c", "-o", "window_padding_width=0",
      "-T", kTitle},
     0},
};

class RealTerminal : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(RealTerminal, ShowsTheTitleInTruePixelsAndTheMenuWithoutIt) {
  const TerminalCase& t = GetParam();
  // A screen of its own: the screenshots see no other test's window.
  XServer server(1280, 1024, false);
  ASSERT_FALSE(server.display().empty()) << server.error();
  XSession x(server.display().c_str());
  ASSERT_TRUE(x.ok()) << "no connection to " << server.display();
  test::ScratchPackage package;
  const auto emulator = StartQuillon(package, {.args = {"--display=terminal", "--no-sound"},
                                               .display = server.display(),
                                               .terminal = t.args,
                                               .env = {"LIBGL_ALWAYS_SOFTWARE=1"}});
  std::optional<Window> w;
  const testing::AssertionResult mapped = test::WaitUntil(
      [&] {
        w = x.Find(kTitle);
        return w.has_value() || !emulator->Running();
      },
      60s, "the window of " + std::string(t.name));
  if (!w && !emulator->Running())
    GTEST_SKIP() << t.name << " cannot run here: " << emulator->Describe();
  ASSERT_TRUE(mapped) << emulator->Describe();
  // The text area: 80 x 25 cells inside the border.
  const Geometry g = x.GeometryOf(*w);
  const int b = t.border;
  const int cw = (g.w - 2 * b) / 80, ch = (g.h - 2 * b) / 25;
  ASSERT_GE(cw, 8) << "cells too small for the whole-number scale: " << g.w << "x" << g.h;
  ASSERT_GE(ch, 8);
  const int sx = cw / 8, sy = ch / 8;
  frontends::Image shot;
  // A pixel of the bitmap (640 x 200) at the scale, all its terminal pixels.
  const auto lit = [&](int x0, int y0) {
    for (int y = b + y0 * sy; y < b + (y0 + 1) * sy; ++y) {
      for (int x = b + x0 * sx; x < b + (x0 + 1) * sx; ++x) {
        const std::uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
        if (p[0] != 0xFF || p[1] != 0xFF || p[2] != 0xFF) return false;
      }
    }
    return true;
  };
  const auto& font = pc::Font8x8();
  const auto text_is = [&](int row, int col, const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      for (int y = 0; y < 8; ++y) {
        for (int xx = 0; xx < 8; ++xx) {
          const bool on = (font[static_cast<unsigned char>(s[i]) * 8 + y] >> (7 - xx)) & 1;
          if (lit((col + static_cast<int>(i)) * 8 + xx, row * 8 + y) != on) return false;
        }
      }
    }
    return true;
  };
  const testing::AssertionResult title = test::WaitUntil(
      [&] {
        shot = x.Grab(*w);
        return shot.width == g.w && text_is(20, 22, "(c) 1991 Tinkerwell. All rights kept.");
      },
      90s, "the title in true pixels", test::WaitOptions::Every(200ms));
  const fs::path png = fs::path(QUILLON_BUILD_DIR) / (std::string(t.name) + "-title.png");
  frontends::WritePng(shot, png.string());
  ASSERT_TRUE(title) << "the last screenshot: " << png << "\n" << emulator->Describe();
  EXPECT_TRUE(text_is(0, 5, "Tinkerwell Software"));
  EXPECT_TRUE(text_is(6, 36, "Quillon!"));
  EXPECT_TRUE(text_is(9, 33, " Tinkerwell"));
  for (int xx = 253; xx <= 393; ++xx) EXPECT_TRUE(lit(xx, 68) && lit(xx, 122) && lit(xx, 89)) << xx;
  for (int y = 73; y <= 117; ++y) EXPECT_TRUE(lit(243, y) && lit(403, y)) << y;
  EXPECT_FALSE(lit(243, 68));
  EXPECT_TRUE(lit(350, 90) && lit(325, 116) && lit(359, 101) && lit(342, 115));

  // The menu: the logo's top edge, on a row the menu leaves blank, gone.
  const testing::AssertionResult menu = test::WaitUntil(
      [&] {
        shot = x.Grab(*w);
        int edge = 0;
        for (int xx = 253; xx <= 393; ++xx) edge += lit(xx, 68);
        // The menu's frame, in the terminal's font, lights the top row.
        bool frame = false;
        for (int y = b; y < b + ch && !frame; ++y) {
          for (int xx = b; xx < b + 80 * cw && !frame; ++xx) {
            const std::uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + xx) * 3];
            frame = p[0] != 0 || p[1] != 0 || p[2] != 0;
          }
        }
        return frame && edge == 0;
      },
      60s, "the menu without the picture", test::WaitOptions::Every(200ms));
  const fs::path menu_png = fs::path(QUILLON_BUILD_DIR) / (std::string(t.name) + "-menu.png");
  frontends::WritePng(shot, menu_png.string());
  EXPECT_TRUE(menu) << "the last screenshot: " << menu_png << "\n" << emulator->Describe();
}

INSTANTIATE_TEST_SUITE_P(Emulators, RealTerminal, ::testing::ValuesIn(kTerminals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon::e2e
