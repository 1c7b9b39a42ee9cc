// The real program in a real xterm that shows sixel images (-ti vt340) on
// an X server (Xvfb): a screenshot of the finished title holds the title in
// true pixels, and the menu after it no picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontends/common/picture.hpp"
#include "frontends/common/png.hpp"
#include "pc/font.hpp"
#include "x_session.hpp"

namespace quillon::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kTitle = "quillon-in-xterm";

class Xterm {
 public:
  explicit Xterm(const fs::path& dir) {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      // A font with cells of at least 8 x 16 pixels: the picture at twice
      // its height, as on a PC's screen.
      const std::vector<std::string> args = {XTERM_BINARY,
                                             "-ti",
                                             "vt340",
                                             "-fa",
                                             "DejaVu Sans Mono",
                                             "-fs",
                                             "10",
                                             "-geometry",
                                             "80x25+0+0",
                                             "-title",
                                             kTitle,
                                             "-e",
                                             QUILLON_BINARY,
                                             "--display=terminal",
                                             "--no-sound"};
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Xterm() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // True while xterm runs.
  bool running() {
    int status = 0;
    return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = -1;
};

// Tries fn until it holds or the time is up.
bool Eventually(const std::function<bool()>& fn, std::chrono::seconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (fn()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return fn();
}

TEST(Xterm, ShowsTheTitleInTruePixelsAndTheMenuWithoutIt) {
  XSession x;
  ASSERT_TRUE(x.ok()) << "no X server";
  const fs::path dir = fs::temp_directory_path() / ("quillon-xterm-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy(fs::path(QUILLON_SOURCE_DIR) / "demo", dir, fs::copy_options::recursive);
  Xterm xterm(dir);
  std::optional<Window> w;
  if (!Eventually(
          [&] {
            w = x.Find(kTitle);
            return w.has_value() || !xterm.running();
          },
          std::chrono::seconds(10)) ||
      !w) {
    fs::remove_all(dir);
    GTEST_SKIP() << "xterm cannot run here";
  }
  // The text area: 80 x 25 cells inside xterm's border of 2 pixels.
  const Geometry g = x.GeometryOf(*w);
  const int cw = (g.w - 4) / 80, ch = (g.h - 4) / 25;
  ASSERT_GE(cw, 8) << "cells too small for the whole-number scale: " << g.w << "x" << g.h;
  ASSERT_GE(ch, 8);
  const int sx = cw / 8, sy = ch / 8;
  frontends::Image shot;
  // A pixel of the bitmap (640 x 200) at the scale, all its terminal pixels.
  const auto lit = [&](int x0, int y0) {
    for (int y = 2 + y0 * sy; y < 2 + (y0 + 1) * sy; ++y) {
      for (int x = 2 + x0 * sx; x < 2 + (x0 + 1) * sx; ++x) {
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
  const bool title = Eventually(
      [&] {
        shot = x.Grab(*w);
        return shot.width == g.w && text_is(20, 22, "(c) 1991 Tinkerwell. All rights kept.");
      },
      std::chrono::seconds(40));
  const fs::path png = fs::path(QUILLON_BUILD_DIR) / "xterm-title.png";
  frontends::WritePng(shot, png.string());
  ASSERT_TRUE(title) << "no title in pixels; the screenshot is " << png;
  EXPECT_TRUE(text_is(0, 5, "Tinkerwell Software"));
  EXPECT_TRUE(text_is(6, 36, "Quillon!"));
  EXPECT_TRUE(text_is(9, 33, " Tinkerwell"));
  for (int xx = 253; xx <= 393; ++xx) EXPECT_TRUE(lit(xx, 68) && lit(xx, 122) && lit(xx, 89)) << xx;
  for (int y = 73; y <= 117; ++y) EXPECT_TRUE(lit(243, y) && lit(403, y)) << y;
  EXPECT_FALSE(lit(243, 68));
  EXPECT_TRUE(lit(350, 90) && lit(325, 116) && lit(359, 101) && lit(342, 115));

  // The menu: the logo's top edge, on a row the menu leaves blank, gone.
  const bool menu = Eventually(
      [&] {
        shot = x.Grab(*w);
        int edge = 0;
        for (int xx = 253; xx <= 393; ++xx) edge += lit(xx, 68);
        // The menu's frame, in xterm's font, lights the top row.
        bool frame = false;
        for (int y = 2; y < 2 + ch && !frame; ++y) {
          for (int xx = 2; xx < 2 + 80 * cw && !frame; ++xx) {
            const std::uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + xx) * 3];
            frame = p[0] != 0 || p[1] != 0 || p[2] != 0;
          }
        }
        return frame && edge == 0;
      },
      std::chrono::seconds(15));
  frontends::WritePng(shot, (fs::path(QUILLON_BUILD_DIR) / "xterm-menu.png").string());
  EXPECT_TRUE(menu) << "the picture stayed behind the menu";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quillon::e2e
