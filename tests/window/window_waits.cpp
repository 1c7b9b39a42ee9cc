/*
 * Polls an X display until a window or its program reaches a wanted state, and turns a timeout
 * into a test failure that carries evidence. Each wait hands a condition and a time limit to
 * test::WaitUntil; the condition stores its latest screenshot or geometry in locals outside the
 * lambda, so the failure text describes the last attempt. Picture waits build the expected window
 * contents with InWindow and compare them byte for byte with the screenshot. An image of width 0
 * stands for "no screenshot" throughout, and is tested before its pixels are touched.
 */
#include "window_waits.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "frontends/common/png.hpp"
#include "quillon_run.hpp"
#include "scaled_picture.hpp"
#include "wait.hpp"

// Xlib's macro, in the way of the children's Status().
#undef Status

namespace quillon::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Hex(const std::uint8_t* p) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", p[0], p[1], p[2]);
  return buf;
}

// How a screenshot differs from what was wanted, in a line.
std::string Mismatch(const frontends::Image& shot, const frontends::Image& want) {
  // Must come first: a failed grab would otherwise be reported as a size difference.
  if (shot.width == 0) return "no screenshot could be taken";
  if (shot.width != want.width || shot.height != want.height)
    return "the screenshot is " + std::to_string(shot.width) + " x " + std::to_string(shot.height) +
           ", the picture " + std::to_string(want.width) + " x " + std::to_string(want.height);
  // first is a byte offset into rgb, not a pixel index. Equal sizes, checked above, let one offset
  // serve both images.
  std::size_t differ = 0, first = 0;
  for (std::size_t i = 0; i < shot.rgb.size(); i += 3) {
    if (std::equal(&shot.rgb[i], &shot.rgb[i] + 3, &want.rgb[i])) continue;
    if (differ++ == 0) first = i;
  }
  // With a width of 640 and first = 3855, the pixel index is 1285, which gives x = 5 and y = 2.
  const int x = static_cast<int>(first / 3 % static_cast<std::size_t>(shot.width));
  const int y = static_cast<int>(first / 3 / static_cast<std::size_t>(shot.width));
  return std::to_string(differ) + " of " + std::to_string(shot.rgb.size() / 3) +
         " pixels differ, the first at (" + std::to_string(x) + ", " + std::to_string(y) +
         "): " + Hex(&shot.rgb[first]) + " where " + Hex(&want.rgb[first]) + " was wanted";
}

}  // namespace

std::string SaveForFailure(const frontends::Image& image, const std::string& what) {
  const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = t ? std::string(t->test_suite_name()) + "." + t->name() : "window";
  // Parameterized tests have slashes in their names, which the path would take for directories:
  // "Sizes/Win.Shows/0" becomes "Sizes_Win.Shows_0".
  std::replace(name.begin(), name.end(), '/', '_');
  const fs::path dir = fs::path(QUILLON_BUILD_DIR) / "failures";
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The name depends only on the test and what, so a second save with the same what in one test
  // goes to the same path.
  const fs::path png = dir / (name + "-" + what + ".png");
  if (image.width == 0 || !frontends::WritePng(image, png.string())) return "(not saved)";
  return png.string();
}

Window WaitForWindow(XSession& x, test::Child& q, bool by_pid) {
  std::optional<Window> w;
  const testing::AssertionResult mapped = test::WaitUntil(
      [&] {
        w = x.Find("Quillon", by_pid ? q.pid() : 0);
        // An ended program also stops the wait, rather than using up the full minute. A successful
        // wait therefore doesn't prove that a window was found; w decides that below.
        return w.has_value() || !q.Running();
      },
      60s,
      std::string("the window \"Quillon\"") + (by_pid ? " of the program's process" : "") +
          " to be mapped");
  if (w) return *w;
  // ADD_FAILURE doesn't leave the test, so the caller has to check for 0 before using the window.
  ADD_FAILURE() << (mapped ? "the program ended without a window" : mapped.message()) << "\n"
                << q.Describe();
  return 0;
}

frontends::Image InWindow(const frontends::Image& picture, int w, int h, window::Scaling scaling) {
  const window::Rect area = window::PictureRect(w, h, scaling);
  const frontends::Image scaled = window::ScaleImage(picture, area.w, area.h);
  frontends::Image out;
  out.width = w;
  out.height = h;
  // The zero fill is the black border around the picture.
  out.rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
  // Copies row by row, since the two images differ in row length. The area must lie inside w x h,
  // as nothing is clipped. In a window 100 wide with the area at (10, 20), row 0 starts at pixel
  // 2010, byte 6030.
  for (int y = 0; y < area.h; ++y)
    std::copy_n(&scaled.rgb[static_cast<std::size_t>(y) * area.w * 3], area.w * 3,
                &out.rgb[(static_cast<std::size_t>(area.y + y) * w + area.x) * 3]);
  return out;
}

testing::AssertionResult WaitForPicture(XSession& x, Window w, const frontends::Image& picture,
                                        std::chrono::milliseconds limit, test::Child& q,
                                        const std::string& save,
                                        const std::function<void(frontends::Image&)>& adjust,
                                        window::Scaling scaling,
                                        const std::function<void()>& before) {
  // adjust works on a copy, once and before scaling, so it draws in the picture's own coordinates.
  frontends::Image want_picture = picture;
  if (adjust) adjust(want_picture);
  frontends::Image shot, want;
  testing::AssertionResult shown = test::WaitUntil(
      [&] {
        if (before) before();
        shot = x.Grab(w);
        if (shot.width == 0) return false;
        // Scaling is repeated only when the window's size changes. want starts with width 0, so
        // the first successful grab always builds it, and a resize during the wait gets a matching
        // picture.
        if (want.width != shot.width || want.height != shot.height)
          want = InWindow(want_picture, shot.width, shot.height, scaling);
        return shot.rgb == want.rgb;
      },
      limit, "the window to show the picture",
      Describing(
          [&] {
            q.Running();
            return Mismatch(shot, want) +
                   "\nthe last screenshot: " + SaveForFailure(shot, "shown") +
                   "\nthe picture wanted: " + SaveForFailure(want, "wanted") + "\n" + q.Describe();
          },
          40ms));
  if (shown) {
    // Reached only on success, so the saved file shows the matching screenshot.
    if (const char* dir = std::getenv("QUILLON_SCREENSHOT_DIR"); dir && !save.empty())
      frontends::WritePng(shot, (fs::path(dir) / save).string());
  }
  return shown;
}

testing::AssertionResult WaitForGeometry(XSession& x, Window w, int width, int height,
                                         test::Child& q, std::optional<bool> full) {
  Geometry g;
  bool is_full = false;
  return test::WaitUntil(
      [&] {
        g = x.GeometryOf(w);
        // Read even when full is unset, because the failure message reports it.
        is_full = x.FullScreen(w);
        // !full tests whether a state was asked for, not its value: a full holding false still
        // requires the window not to be full screen.
        return g.w == width && g.h == height && (!full || is_full == *full);
      },
      30s,
      "the window to be " + std::to_string(width) + " x " + std::to_string(height) +
          (full ? (*full ? ", full screen" : ", not full screen") : ""),
      Describing([&] {
        q.Running();
        return "it is " + std::to_string(g.w) + " x " + std::to_string(g.h) +
               (is_full ? ", full screen" : "") + "\n" + q.Describe();
      }));
}

testing::AssertionResult WaitForFirstLetter(XSession& x, Window w, test::Child& q,
                                            window::Scaling scaling) {
  frontends::Image shot;
  // The letter's cell, row 0 and column 5 of the 640 x 200 title's 8 x 8
  // cells, as the window shows it: lit when any pixel is not black.
  const auto lit = [&] {
    shot = x.Grab(w);
    if (shot.width == 0) return false;
    const window::Rect a = window::PictureRect(shot.width, shot.height, scaling);
    // Multiplying before dividing keeps the integer arithmetic from collapsing to 0. For an area
    // of 1280 x 800 at (0, 0), the cell covers y 0 to 31 and x 80 to 95. An area less than 25 high
    // gives no rows, so the cell never counts as lit.
    for (int y = a.y; y < a.y + 8 * a.h / 200; ++y) {
      for (int xx = a.x + 40 * a.w / 640; xx < a.x + 48 * a.w / 640; ++xx) {
        const std::uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + xx) * 3];
        if (p[0] != 0 || p[1] != 0 || p[2] != 0) return true;
      }
    }
    return false;
  };
  const auto describe = [&] {
    return "the last screenshot: " + SaveForFailure(shot, "no-first-letter") + "\n" + q.Describe();
  };
  testing::AssertionResult typed =
      test::WaitUntil([&] { return lit() || !q.Running(); }, 60s,
                      "the title's first letter on the screen", Describing(describe, 30ms));
  // The wait also succeeds when the program ends, so that case is separated here. A program that
  // showed the letter and has since ended fails too.
  if (typed && !q.Running())
    return testing::AssertionFailure() << "the program ended before the title's first letter\n"
                                       << describe();
  return typed;
}

testing::AssertionResult EndsWith(XSession& x, Window w, test::Child& q, int status,
                                  std::chrono::milliseconds limit) {
  const testing::AssertionResult ended = test::WaitUntil(
      [&] { return !q.Running(); }, limit,
      "the program to end with status " + std::to_string(status), Describing([&] {
        // Grabbed only when the failure text is built, since the condition itself takes no
        // screenshots.
        return "its window showed " + SaveForFailure(x.Grab(w), "at-the-end") + "\n" + q.Describe();
      }));
  if (!ended) return ended;
  // status() is dereferenced only after Running() has returned false; keep the timeout return
  // ahead of it.
  if (q.status()->Status() == status) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the program ended, not with status " << status << "\n"
                                     << q.Describe();
}

}  // namespace quillon::e2e
