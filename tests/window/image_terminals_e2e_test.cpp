// The real program in real terminal emulators that show images, on an X
// server (Xvfb): xterm with sixel graphics (-ti vt340) in fonts whose cells
// are and are not whole multiples of 8 x 8, mlterm (sixel, each cell an
// image of its own), and kitty with its own protocol. A screenshot of the
// finished title is the headless picture scaled onto the terminal's cells,
// and the menu after it has no picture.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files.hpp"
#include "frontends/common/picture.hpp"
#include "frontends/common/png.hpp"
#include "pc/font.hpp"
#include "png_decoder.hpp"
#include "quillon_run.hpp"
#include "scaled_picture.hpp"
#include "wait.hpp"
#include "x_server.hpp"
#include "x_session.hpp"

// Xlib's name for int, in the way of ChildResult::Status.
#undef Status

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

const TerminalCase kTerminals[] = {
    // Cells of 8 x 16 and more: the picture at a whole-number scale.
    {"xterm",
     {XTERM_BINARY, "-ti", "vt340", "-fa", "DejaVu Sans Mono", "-fs", "10", "-geometry",
      "80x25+0+0", "-title", kTitle, "-e"},
     2},
    {"xterm_8x16",
     {XTERM_BINARY, "-ti", "vt340", "-fn", "8x16", "-geometry", "80x25+0+0", "-title", kTitle,
      "-e"},
     2},
    // xterm's own default font, 6 x 13: each 8 x 8 cell shrunk into one of
    // its cells.
    {"xterm_6x13",
     {XTERM_BINARY, "-ti", "vt340", "-fn", "6x13", "-geometry", "80x25+0+0", "-title", kTitle,
      "-e"},
     2},
    // mlterm as it comes (its font of 16 pixels), no scroll bar.
    {"mlterm", {"mlterm", "--sbmod=none", "-g", "80x25+0+0", "-T", kTitle, "-e"}, 2},
    // kitty draws with OpenGL: Mesa's software renderer under Xvfb.
    {"kitty",
     {"kitty", "--config", "NONE", "-o", "font_family=DejaVu Sans Mono", "-o", "font_size=10", "-o",
      "initial_window_width=80c", "-o", "initial_window_height=25c", "-o", "window_padding_width=0",
      "-T", kTitle},
     0},
};

// The headless picture of the finished title (inside its final pause).
frontends::Image HeadlessTitle() {
  test::ScratchPackage p;
  p.Write("script.txt", "@20 snapshot title.png\n");
  const auto q = StartQuillon(p, {.args = {"--display=headless", "--script=script.txt"}});
  const std::optional<int> status = q->WaitForExit(std::chrono::seconds(120)).Status();
  EXPECT_EQ(status, 3) << q->Describe();  // the script ended at the menu
  const std::string bytes = test::ReadFile(p.path() / "title.png");
  frontends::RgbaImage rgba;
  std::string error;
  frontends::Image img;
  if (!frontends::DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                            rgba, error)) {
    ADD_FAILURE() << "the headless title: " << error;
    return img;
  }
  img.width = rgba.width;
  img.height = rgba.height;
  for (std::size_t i = 0; i < rgba.rgba.size(); i += 4) {
    img.rgb.insert(img.rgb.end(), rgba.rgba.begin() + static_cast<long>(i),
                   rgba.rgba.begin() + static_cast<long>(i) + 3);
  }
  return img;
}

class RealTerminal : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(RealTerminal, ShowsTheTitleInTruePixelsAndTheMenuWithoutIt) {
  const TerminalCase& t = GetParam();
  const frontends::Image reference = HeadlessTitle();
  ASSERT_EQ(reference.width, 640);
  ASSERT_EQ(reference.height, 400);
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
  ASSERT_GE(cw, 6) << "cells too small for letters in pixels: " << g.w << "x" << g.h;
  ASSERT_GE(ch, 8);
  // What the terminal should show: the title on the cells of 24 rows (an
  // image on the last row would scroll a sixel terminal; the title leaves
  // that row blank).
  const frontends::Image want = terminal::TerminalPicture(reference, cw, ch);
  const int rows_shown = 24;
  // Pixels of the screenshot off the wanted picture by more than the
  // terminals' rounding of a colour, and where the first one is.
  std::string first_wrong;
  const auto wrong_pixels = [&](const frontends::Image& img) {
    int wrong = 0;
    first_wrong.clear();
    for (int y = 0; y < rows_shown * ch; ++y) {
      for (int xx = 0; xx < 80 * cw; ++xx) {
        const std::uint8_t* p =
            &img.rgb[(static_cast<std::size_t>(y + b) * img.width + xx + b) * 3];
        const std::uint8_t* q = &want.rgb[(static_cast<std::size_t>(y) * want.width + xx) * 3];
        for (int k = 0; k < 3; ++k) {
          if (std::abs(p[k] - q[k]) > 3) {
            if (wrong++ == 0) {
              first_wrong = std::to_string(xx) + "," + std::to_string(y) + ": " +
                            std::to_string(p[k]) + " instead of " + std::to_string(q[k]);
            }
            break;
          }
        }
      }
    }
    return wrong;
  };
  const int sx = std::max(1, cw / 8), sy = std::max(1, ch / 8);
  const bool whole = cw % 8 == 0 && ch % 8 == 0;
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
  int wrong = 0;
  const testing::AssertionResult title = test::WaitUntil(
      [&] {
        shot = x.Grab(*w);
        return shot.width == g.w && shot.height == g.h && (wrong = wrong_pixels(shot)) == 0;
      },
      90s, "the headless title scaled onto the terminal's cells", test::WaitOptions::Every(200ms));
  const fs::path png = fs::path(QUILLON_BUILD_DIR) / (std::string(t.name) + "-title.png");
  frontends::WritePng(shot, png.string());
  frontends::WritePng(want,
                      (fs::path(QUILLON_BUILD_DIR) / (std::string(t.name) + "-want.png")).string());
  ASSERT_TRUE(title) << "cells " << cw << "x" << ch << ", " << wrong
                     << " pixels wrong, the first at " << first_wrong
                     << "; the last screenshot: " << png << "\n"
                     << emulator->Describe();
  if (whole) {
    // At a whole-number scale: the letters and the logo in the font's own
    // pixels, each a block of white.
    EXPECT_TRUE(text_is(20, 22, "(c) 1991 Tinkerwell. All rights kept."));
    EXPECT_TRUE(text_is(0, 5, "Tinkerwell Software"));
    EXPECT_TRUE(text_is(6, 36, "Quillon!"));
    EXPECT_TRUE(text_is(9, 33, " Tinkerwell"));
    EXPECT_TRUE(lit(350, 90) && lit(325, 116) && lit(359, 101) && lit(342, 115));
    for (int xx = 253; xx <= 393; ++xx)
      EXPECT_TRUE(lit(xx, 68) && lit(xx, 122) && lit(xx, 89)) << xx;
    for (int y = 73; y <= 117; ++y) EXPECT_TRUE(lit(243, y) && lit(403, y)) << y;
    EXPECT_FALSE(lit(243, 68));
  }
  // The logo's frame whole, at any cell size: the terminal pixel where each
  // pixel of its edges starts is lit.
  const auto shows = [&](int x0, int y0) {
    const int tx = b + x0 * cw / 8, ty = b + y0 * ch / 8;
    const std::uint8_t* p = &shot.rgb[(static_cast<std::size_t>(ty) * shot.width + tx) * 3];
    return p[0] != 0;
  };
  for (int xx = 253; xx <= 393; ++xx)
    EXPECT_TRUE(shows(xx, 68) && shows(xx, 122) && shows(xx, 89)) << xx;
  for (int y = 73; y <= 117; ++y) EXPECT_TRUE(shows(243, y) && shows(403, y)) << y;

  // The menu: the logo's top edge, on a row the menu leaves blank, gone.
  const testing::AssertionResult menu = test::WaitUntil(
      [&] {
        shot = x.Grab(*w);
        int edge = 0;
        for (int xx = 253; xx <= 393; ++xx) edge += shows(xx, 68);
        // The menu's frame and heading, in the terminal's font, light its
        // first two rows (a font without box-drawing characters, as 8x16,
        // shows no frame).
        bool frame = false;
        for (int y = b; y < b + 2 * ch && !frame; ++y) {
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
