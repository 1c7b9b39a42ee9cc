// The real program in a real window on an X server (Xvfb): its screenshots
// equal the headless front end's pictures of the same screens scaled as the
// window scales them, a click on a menu row chooses that item, and the
// window's close button ends the program cleanly. On a laptop-sized screen
// with a window manager (openbox): full screen, the icon, the pointer, the
// focusing click, a failed module start, and the window or the display
// going away.
//
// Each case whose screenshots, pointer or keyboard focus another case's
// window could disturb has an X server of its own (WindowTest: a bare
// 1600 x 1200 screen, where the test plays the window manager;
// DesktopTest: 1366 x 768 with openbox). The SharedDesktop cases look at no
// pixels and find the program's window by its process: they share the X
// server of the CTest fixture window.x_server.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "files.hpp"
#include "frontends/common/picture.hpp"
#include "frontends/common/png.hpp"
#include "frontends/window/picture_scale.hpp"
#include "png_decoder.hpp"
#include "quillon_run.hpp"
#include "scaled_picture.hpp"
#include "wait.hpp"
#include "window_waits.hpp"
#include "x_server.hpp"
#include "x_session.hpp"

// Xlib's macro, in the way of the children's Status().
#undef Status

namespace quillon::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A PNG the program wrote, decoded by the tests' own reader; empty when it
// cannot be read.
frontends::Image ReadPng(const fs::path& png) {
  const fs::path rgb = png.string() + ".rgb";
  const test::ChildResult r = test::RunChild(
      Tool({"python3", std::string(QUILLON_SOURCE_DIR) + "/tests/tools/png_to_rgb.py", png.string(),
            rgb.string()}));
  frontends::Image img;
  if (r.Status() != 0 || std::sscanf(r.out.c_str(), "ok %d %d", &img.width, &img.height) != 2) {
    ADD_FAILURE() << "cannot decode " << png << ": " << r.Describe();
    return frontends::Image{};
  }
  const std::string bytes = test::ReadFile(rgb);
  img.rgb.assign(bytes.begin(), bytes.end());
  return img;
}

// The driver's text cursor on a picture: the colours of the cell's pixels
// have their three low bits inverted (attribute XOR 77h).
void InvertCell(frontends::Image& img, int row, int col) {
  for (int y = row * 16; y < row * 16 + 16; ++y) {
    for (int x = col * 8; x < col * 8 + 8; ++x) {
      std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
      const std::uint32_t rgb = static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
      for (int i = 0; i < 16; ++i) {
        if (frontends::kCgaPalette[i] != rgb) continue;
        const std::uint32_t inv = frontends::kCgaPalette[i ^ 7];
        p[0] = static_cast<std::uint8_t>(inv >> 16);
        p[1] = static_cast<std::uint8_t>(inv >> 8);
        p[2] = static_cast<std::uint8_t>(inv);
        break;
      }
    }
  }
}

// The driver's cursor where the pointer is over the picture in area of
// window w: on the cell under the middle of the pointer's pixel.
std::function<void(frontends::Image&)> UnderPointer(XSession& x, Window w, window::Rect area) {
  const Geometry g = x.GeometryOf(w);
  const auto [rx, ry] = x.Pointer();
  const int px = std::clamp(rx - g.x - area.x, 0, area.w - 1);
  const int py = std::clamp(ry - g.y - area.y, 0, area.h - 1);
  const int col = (2 * px + 1) * 640 / (2 * area.w) / 8;
  const int row = (2 * py + 1) * 200 / (2 * area.h) / 8;
  return [row, col](frontends::Image& img) { InvertCell(img, row, col); };
}

// The program on an X server: its own (StartServer) or the shared one
// (UseShared).
class OnXServer : public testing::Test {
 protected:
  void StartServer(int width, int height, bool window_manager) {
    server_.emplace(width, height, window_manager);
    ASSERT_FALSE(server_->display().empty()) << server_->error();
    Connect(server_->display());
  }
  void UseShared() {
    std::string why;
    const std::string display = SharedDisplay(QUILLON_X_STATE, why);
    ASSERT_FALSE(display.empty()) << why;
    Connect(display);
  }
  void Connect(const std::string& display) {
    display_ = display;
    x_.emplace(display_.c_str());
    ASSERT_TRUE(x_->ok()) << "cannot connect to the X display " << display_;
  }

  const std::string& display() const { return display_; }
  XSession& x() { return *x_; }
  std::unique_ptr<test::Child> Start(const test::ScratchPackage& p, std::vector<std::string> args,
                                     const std::string& binary = test::QuillonBinary()) {
    return StartQuillon(p, {.args = std::move(args), .display = display_, .binary = binary});
  }
  // xdotool on this display, to its end.
  testing::AssertionResult Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    const test::ChildResult r = test::RunChild(Tool(std::move(args), {"DISPLAY=" + display_}));
    if (r.Status() == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << r.Describe();
  }
  Window WaitForWindow(test::Child& q) { return e2e::WaitForWindow(x(), q); }

  std::optional<XServer> server_;
  std::optional<XSession> x_;
  std::string display_;
};

// A bare 1600 x 1200 screen of its own, without a window manager.
class WindowTest : public OnXServer {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartServer(1600, 1200, false));
    // The pointer away from where the window opens, so that only the
    // program places the driver's cursor.
    x().MovePointer(0, 0);
  }
};

// The menu's driver cursor where the menu puts it, row 6, column 22.
void MenuCursor(frontends::Image& img) {
  InvertCell(img, 5, 21);
}

// The pointer moved onto the middle of the cell where the menu put the
// mouse (row 6, column 22) as the window shows it now, and again each
// second as a user would (a pixel to the side and back), until the window
// shows the picture with the driver's cursor there. (SDL puts the pointer
// back where it was at a time of its own after some changes of the window,
// and a window manager may still move the window.)
testing::AssertionResult PointAtMenuCursorUntilShown(
    XSession& x, Window w, const frontends::Image& picture, test::Child& q, const std::string& save,
    window::Scaling scaling = window::Scaling::kFit) {
  int moves = 0;
  std::chrono::steady_clock::time_point last;
  const auto move = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (moves > 0 && now - last < seconds(1)) return;
    const Geometry g = x.GeometryOf(w);
    const window::Rect area = window::PictureRect(g.w, g.h, scaling);
    x.MovePointer(g.x + area.x + (21 * 8 + 4) * area.w / 640 + moves % 2,
                  g.y + area.y + (5 * 16 + 8) * area.h / 400);
    ++moves;
    last = now;
  };
  return WaitForPicture(x, w, picture, seconds(60), q, save, MenuCursor, scaling, move);
}

// The headless pictures of the finished title (inside the final 2-second
// pause) and of the menu.
struct References {
  frontends::Image title, menu;
};

References HeadlessReferences() {
  test::ScratchPackage p;
  p.Write("script.txt", "@20 snapshot title.png\n");
  const auto q = StartQuillon(
      p, {.args = {"--display=headless", "--script=script.txt", "--snapshot=menu.png"}});
  const std::optional<int> status = q->WaitForExit(seconds(120)).Status();
  EXPECT_EQ(status, 3) << q->Describe();  // the script ended at the menu
  return References{ReadPng(p.path() / "title.png"), ReadPng(p.path() / "menu.png")};
}

TEST_F(WindowTest, ScreenshotsOfTitleAndMenuEqualTheHeadlessPictures) {
  const References ref = HeadlessReferences();
  ASSERT_EQ(ref.title.width, 640);
  ASSERT_EQ(ref.menu.width, 640);
  ASSERT_NE(ref.title.rgb, ref.menu.rgb);

  test::ScratchPackage p;
  const auto q = Start(p, {"--display=window", "--no-sound"});
  const Window w = WaitForWindow(*q);
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(WaitForPicture(x(), w, ref.title, seconds(90), *q, "window-title.png"))
      << "the finished title never showed";
  // In the menu the driver's cursor shows where the menu puts it, row 6,
  // column 22; the text cursor blinks, so a screenshot in its dark phase
  // equals the headless picture.
  EXPECT_TRUE(WaitForPicture(x(), w, ref.menu, seconds(30), *q, "window-menu.png", MenuCursor))
      << "the menu never showed";
  x().RequestClose(w);
  EXPECT_TRUE(EndsWith(x(), w, *q, 0, seconds(30)));
}

TEST_F(WindowTest, ClickOnItemThreeChoosesIt) {
  const References ref = HeadlessReferences();
  test::ScratchPackage p;
  const auto q = Start(p, {"--display=window", "--no-sound"});
  const Window w = WaitForWindow(*q);
  ASSERT_NE(w, 0u);
  // A key while the first line is typed cuts the title short.
  ASSERT_TRUE(WaitForFirstLetter(x(), w, *q));
  x().Key(w, XK_space);

  ASSERT_TRUE(WaitForPicture(x(), w, ref.menu, seconds(60), *q, "", MenuCursor))
      << "the menu never showed";
  const Geometry g = x().GeometryOf(w);
  const window::Rect area = window::PictureRect(g.w, g.h);
  // Item 3 is on row 12; columns 31 to 59 count.
  const int cx = area.x + (44 * 8 + 4) * area.w / 640;
  const int cy = area.y + (11 * 16 + 8) * area.h / 400;
  x().Click(w, cx, cy, 1);
  EXPECT_TRUE(EndsWith(x(), w, *q, 0));
  EXPECT_NE(q->out().find("Orbanth Guides module started"), std::string::npos)
      << "stdout: " << q->out() << "\n"
      << q->Describe();
  EXPECT_FALSE(x().Find("Quillon")) << "the window outlived the program";
}

TEST_F(WindowTest, ResizedAndFullScreenWindowsKeepTheScaledPicture) {
  const References ref = HeadlessReferences();
  ASSERT_EQ(ref.menu.width, 640);
  test::ScratchPackage p;
  const auto q = Start(p, {"--display=window", "--no-sound"});
  const Window w = WaitForWindow(*q);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(WaitForFirstLetter(x(), w, *q));
  x().Key(w, XK_space);  // the title cut short
  ASSERT_TRUE(WaitForPicture(x(), w, ref.menu, seconds(60), *q, "", MenuCursor));

  // The menu brought the pointer onto the driver's cursor. Resized, the
  // window shows another part of the picture under the pointer, and the
  // cursor is there: on the cell under the middle of the pointer's pixel.
  const auto under_pointer = [&](int width, int height) {
    return UnderPointer(x(), w, window::PictureRect(width, height));
  };
  // Wider than 4:3: the picture 500 lines high in the middle, black on
  // either side.
  x().Resize(w, 900, 500);
  EXPECT_TRUE(WaitForPicture(x(), w, ref.menu, seconds(30), *q, "", under_pointer(900, 500)))
      << "not redrawn at 900 x 500";
  EXPECT_EQ(x().GeometryOf(w).w, 900);
  // Smaller than 640 x 480: the largest 4:3 area.
  x().Resize(w, 500, 420);
  EXPECT_TRUE(WaitForPicture(x(), w, ref.menu, seconds(30), *q, "", under_pointer(500, 420)))
      << "not redrawn at 500 x 420";

  // Alt+Enter asks the window manager for the whole screen; the test plays
  // the window manager and gives it the 1600 x 1200 of its X server. A
  // second Alt+Enter asks to leave full screen.
  x().WatchRoot();
  x().Key(w, XK_Return, XK_Alt_L);
  EXPECT_EQ(x().NextFullScreenRequest(w, seconds(30)), std::optional<bool>(true));
  x().MoveResize(w, 0, 0, 1600, 1200);
  // The window now lies under the pointer, and the driver's cursor follows
  // it: onto the cell where the menu put it (row 6, column 22), through the
  // window's scaling.
  EXPECT_TRUE(PointAtMenuCursorUntilShown(x(), w, ref.menu, *q, "")) << "not redrawn full screen";
  x().Key(w, XK_Return, XK_Alt_L);
  EXPECT_EQ(x().NextFullScreenRequest(w, seconds(30)), std::optional<bool>(false));
  // Alt+Enter took no key of the menu: the program is still there.
  EXPECT_TRUE(q->Running()) << q->Describe();
}

// A kiosk: a bare 1366 x 768 X server, no window manager to ask for full
// screen. --fullscreen and Alt+Enter give the window the whole screen
// themselves, the 4:3 menu in its middle, and Alt+Enter goes back to the
// window it was.
TEST(BareServer, FullScreenWithoutAWindowManagerCoversTheDisplayAndComesBack) {
  XServer server(1366, 768, false);
  ASSERT_FALSE(server.display().empty()) << server.error();
  XSession x(server.display().c_str());
  ASSERT_TRUE(x.ok());
  ASSERT_FALSE(x.WindowManagerRuns());
  const References ref = HeadlessReferences();
  test::ScratchPackage p;
  const auto q = StartQuillon(
      p, {.args = {"--display=window", "--no-sound", "--fullscreen"}, .display = server.display()});
  const Window w = e2e::WaitForWindow(x, *q);
  ASSERT_NE(w, 0u);
  // Its size and its place may come as two changes: each is awaited.
  const auto at_origin = [&](bool wanted) {
    return test::WaitUntil(
        [&] {
          const Geometry g = x.GeometryOf(w);
          return (g.x == 0 && g.y == 0) == wanted;
        },
        seconds(30), wanted ? "the window at the screen's corner" : "the window's own place");
  };
  EXPECT_TRUE(WaitForGeometry(x, w, 1366, 768, *q)) << "--fullscreen";
  EXPECT_TRUE(at_origin(true)) << q->Describe();
  ASSERT_TRUE(WaitForFirstLetter(x, w, *q));
  x.Key(w, XK_space);
  EXPECT_TRUE(
      WaitForPicture(x, w, ref.menu, seconds(60), *q, "bare-fullscreen-menu.png", MenuCursor))
      << "the menu never filled the screen's height";
  x.Key(w, XK_Return, XK_Alt_L);
  EXPECT_TRUE(WaitForGeometry(x, w, 640, 480, *q)) << "not back in a window";
  EXPECT_TRUE(at_origin(false)) << "not back where it was\n" << q->Describe();
  x.Key(w, XK_Return, XK_Alt_L);
  EXPECT_TRUE(WaitForGeometry(x, w, 1366, 768, *q)) << "Alt+Enter";
  EXPECT_TRUE(at_origin(true)) << q->Describe();
  x.RequestClose(w);
  EXPECT_TRUE(EndsWith(x, w, *q, 0, seconds(30)));
  EXPECT_EQ(q->err(), "");
}

// Shrunk below 640 x 480 (and moved under the pointer, which does not
// move), in either scaling mode: every letter of the menu is the
// area-weighted picture, no column or row of it lost, and the driver's
// cursor is on the cell under the pointer at once, without a motion.
class WindowShrunk : public WindowTest, public testing::WithParamInterface<window::Scaling> {};

TEST_P(WindowShrunk, EveryLetterIsTheAreaWeightedPictureAndTheCursorStaysUnderThePointer) {
  const window::Scaling scaling = GetParam();
  const References ref = HeadlessReferences();
  test::ScratchPackage p;
  std::vector<std::string> args = {"--display=window", "--no-sound"};
  if (scaling == window::Scaling::kInteger) args.push_back("--scaling=integer");
  const auto q = Start(p, args);
  const Window w = WaitForWindow(*q);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(WaitForFirstLetter(x(), w, *q, scaling));
  x().Key(w, XK_space);
  ASSERT_TRUE(WaitForPicture(x(), w, ref.menu, seconds(60), *q, "", MenuCursor, scaling));
  for (const Geometry& g :
       {Geometry{40, 30, 500, 375}, Geometry{300, 200, 320, 240}, Geometry{0, 0, 639, 479}}) {
    SCOPED_TRACE(testing::Message() << g.w << "x" << g.h << " at " << g.x << "," << g.y);
    x().MoveResize(w, g.x, g.y, g.w, g.h);
    ASSERT_TRUE(WaitForGeometry(x(), w, g.w, g.h, *q));
    const auto [px, py] = x().Pointer();
    ASSERT_TRUE(px >= g.x && py >= g.y && px < g.x + g.w && py < g.y + g.h)
        << "the pointer is off the window, at " << px << "," << py;
    EXPECT_TRUE(WaitForPicture(
        x(), w, ref.menu, seconds(30), *q, "window-shrunk-" + std::to_string(g.w) + ".png",
        UnderPointer(x(), w, window::PictureRect(g.w, g.h, scaling)), scaling))
        << "not the picture with the cursor under the pointer";
  }
  x().RequestClose(w);
  EXPECT_TRUE(EndsWith(x(), w, *q, 0, seconds(30)));
}

INSTANTIATE_TEST_SUITE_P(Scalings, WindowShrunk,
                         testing::Values(window::Scaling::kFit, window::Scaling::kInteger),
                         [](const auto& info) {
                           return std::string(info.param == window::Scaling::kFit ? "Fit"
                                                                                  : "Integer");
                         });

TEST_F(WindowTest, CloseButtonEndsTheProgramCleanly) {
  test::ScratchPackage p;
  const auto q = Start(p, {"--display=window", "--no-sound"});
  const Window w = WaitForWindow(*q);
  ASSERT_NE(w, 0u);
  // Closed in the middle of the title, while it types.
  ASSERT_TRUE(WaitForFirstLetter(x(), w, *q));
  x().RequestClose(w);
  EXPECT_TRUE(EndsWith(x(), w, *q, 0, seconds(30)));
  EXPECT_EQ(q->err(), "");
  EXPECT_FALSE(x().Find("Quillon"));
}

// The first window's size: the largest multiple of 640 x 480 up to 3 that
// fits the screen (two on this one), or N times with --scale=N; with
// --scaling=integer a window between multiples keeps 640 x 480 times a
// whole number.
struct FirstSize {
  const char* name;
  std::vector<std::string> args;
  int w, h;
};

class WindowFirstSize : public WindowTest, public testing::WithParamInterface<FirstSize> {};

TEST_P(WindowFirstSize, ScaleSetsTheFirstSizeAndIntegerScalingKeepsWholeMultiples) {
  const FirstSize& c = GetParam();
  test::ScratchPackage p;
  std::vector<std::string> args = {"--display=window", "--no-sound"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const auto q = Start(p, args);
  const Window w = WaitForWindow(*q);
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(WaitForGeometry(x(), w, c.w, c.h, *q));
  if (c.args.size() == 2) {
    const References ref = HeadlessReferences();
    ASSERT_TRUE(WaitForFirstLetter(x(), w, *q, window::Scaling::kInteger));
    x().Key(w, XK_space);
    ASSERT_TRUE(WaitForPicture(x(), w, ref.menu, seconds(60), *q, "", MenuCursor,
                               window::Scaling::kInteger));
    x().Resize(w, 1000, 700);
    ASSERT_TRUE(WaitForGeometry(x(), w, 1000, 700, *q));
    // The pointer onto the cell the menu put the cursor on, in the
    // picture's new place.
    EXPECT_TRUE(PointAtMenuCursorUntilShown(x(), w, ref.menu, *q, "window-integer.png",
                                            window::Scaling::kInteger))
        << "not 640 x 480 in a 1000 x 700 window";
  }
  x().RequestClose(w);
  EXPECT_TRUE(EndsWith(x(), w, *q, 0, seconds(30)));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WindowFirstSize,
    testing::Values(FirstSize{"LargestThatFits", {}, 1280, 960},
                    FirstSize{"Scale1", {"--scale=1"}, 640, 480},
                    FirstSize{"Scale1Integer", {"--scale=1", "--scaling=integer"}, 640, 480}),
    [](const auto& info) { return std::string(info.param.name); });

// The shared X server with its window manager: cases that take no
// screenshot and find the program's window by its process.
class SharedDesktopTest : public OnXServer {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(UseShared()); }
  Window WaitForOwnWindow(test::Child& q) { return e2e::WaitForWindow(x(), q, true); }
};

class SharedDesktopSignal : public SharedDesktopTest, public testing::WithParamInterface<int> {};

TEST_P(SharedDesktopSignal, InterruptTerminateAndHangUpCloseTheWindowAndEndTheProgram) {
  const int sig = GetParam();
  test::ScratchPackage p;
  const auto q = Start(p, {"--display=window", "--no-sound"});
  const Window w = WaitForOwnWindow(*q);
  ASSERT_NE(w, 0u);
  q->Signal(sig);
  EXPECT_TRUE(EndsWith(x(), w, *q, 128 + sig, seconds(60)));
  // The program exited with that status, rather than dying of the signal.
  EXPECT_TRUE(q->status()->exited);
  EXPECT_FALSE(x().Find("Quillon", q->pid())) << "the window outlived the program";
}

INSTANTIATE_TEST_SUITE_P(Signals, SharedDesktopSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) {
                           return std::string(info.param == SIGINT    ? "SIGINT"
                                              : info.param == SIGTERM ? "SIGTERM"
                                                                      : "SIGHUP");
                         });

// The window comes from a plugin beside the program; a program copied away
// from it says why it cannot open one.
TEST_F(SharedDesktopTest, WithoutItsPluginTheProgramSaysWhyItOpensNoWindow) {
  test::ScratchPackage p;
  const fs::path alone = p.path() / "quillon-alone";
  fs::copy_file(test::QuillonBinary(), alone);
  const auto q = Start(p, {"--display=window", "--no-sound"}, alone.string());
  EXPECT_EQ(q->WaitForExit(seconds(60)).Status(), 2) << q->Describe();
  EXPECT_NE(
      q->err().find("cannot open a window: libquillon_sdl.so is neither in " + p.path().string()),
      std::string::npos)
      << q->err();
  EXPECT_FALSE(x().Find("Quillon", q->pid()));
}

// The window shows as the desktop entry's program: its class is the entry's
// StartupWMClass and file name, and its _NET_WM_ICON carries every
// installed size of the icon, pixel for pixel.
TEST_F(SharedDesktopTest, WindowCarriesTheProjectIcon) {
  const fs::path packaging = fs::path(QUILLON_SOURCE_DIR) / "packaging";
  std::string startup_class;
  {
    std::istringstream entry(test::ReadFile(packaging / "org.quillon.quillon.desktop"));
    for (std::string line; std::getline(entry, line);)
      if (line.rfind("StartupWMClass=", 0) == 0) startup_class = line.substr(15);
  }
  EXPECT_EQ(startup_class, "org.quillon.quillon") << "the desktop entry's StartupWMClass";

  test::ScratchPackage p;
  const auto q = Start(p, {"--display=window", "--no-sound"});
  const Window w = WaitForOwnWindow(*q);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(x().Class(w), std::make_pair(startup_class, startup_class)) << q->Describe();
  // The icons are set once the window is there: each picture is its width,
  // its height and its ARGB pixels.
  const std::vector<int> sizes = {16, 24, 32, 48, 64, 128, 256};
  std::vector<unsigned long> prop;
  const auto pictures = [&] {
    std::size_t n = 0;
    for (std::size_t at = 0; at + 2 <= prop.size(); at += 2 + prop[at] * prop[at + 1]) ++n;
    return n;
  };
  EXPECT_TRUE(test::WaitUntil(
      [&] {
        prop = x().Icon(w);
        return pictures() >= sizes.size();
      },
      seconds(30), "a _NET_WM_ICON of every size"));
  for (const int size : sizes) {
    SCOPED_TRACE(size);
    const std::string file = test::ReadFile(
        packaging / "icons" / (std::to_string(size) + "x" + std::to_string(size)) / "quillon.png");
    const std::vector<std::uint8_t> png(file.begin(), file.end());
    frontends::RgbaImage icon;
    std::string error;
    ASSERT_TRUE(frontends::DecodePng(png, icon, error)) << error;
    std::size_t at = 0;
    while (at + 2 <= prop.size() && !(prop[at] == static_cast<unsigned long>(size) &&
                                      prop[at + 1] == static_cast<unsigned long>(size)))
      at += 2 + prop[at] * prop[at + 1];
    ASSERT_LE(at + 2 + static_cast<std::size_t>(size) * size, prop.size())
        << "no _NET_WM_ICON of " << size << " x " << size;
    int differing = 0;
    std::string first;
    for (int i = 0; i < size * size; ++i) {
      const std::uint8_t* px = &icon.rgba[static_cast<std::size_t>(i) * 4];
      const unsigned long argb = static_cast<unsigned long>(px[3]) << 24 |
                                 static_cast<unsigned long>(px[0]) << 16 | px[1] << 8 | px[2];
      if ((prop[at + 2 + i] & 0xFFFFFFFFu) == argb) continue;
      if (differing++ == 0) {
        char text[96];
        std::snprintf(text, sizeof text, "first at (%d, %d): %08lx, not %08lx", i % size, i / size,
                      prop[at + 2 + i] & 0xFFFFFFFFu, argb);
        first = text;
      }
    }
    EXPECT_EQ(differing, 0) << first << "; window " << w << " of " << q->Describe();
  }
  x().RequestClose(w);
  EXPECT_TRUE(EndsWith(x(), w, *q, 0, seconds(30)));
}

// The pictures of a run without a mouse driver whose module "Orbanth
// Guides" cannot start (its interpreter is missing): the menu, and the
// error screen that item 3 gives.
struct FailedStart {
  frontends::Image menu, error;
};

void BreakOrbanth(const test::ScratchPackage& p) {
  p.Write("orbanth.mod", "#!/nonexistent/interpreter\n");
}

FailedStart FailedStartReferences() {
  test::ScratchPackage p;
  BreakOrbanth(p);
  p.Write("script.txt", "@1.5 key SPACE\n+5 snapshot menu.png\nkey 3\n+3 snapshot error.png\n");
  const auto q =
      StartQuillon(p, {.args = {"--display=headless", "--no-mouse", "--script=script.txt"}});
  EXPECT_EQ(q->WaitForExit(seconds(120)).Status(), 3) << q->Describe();
  return FailedStart{ReadPng(p.path() / "menu.png"), ReadPng(p.path() / "error.png")};
}

// A 1366 x 768 screen of its own, as on many laptops, with a window
// manager.
class DesktopTest : public OnXServer {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartServer(1366, 768, true));
    // Away from where the window opens.
    x().MovePointer(5, 5);
  }
};

TEST_F(DesktopTest, FullScreenShowsA4To3Picture768LinesHighAndAltEnterGoesBackToAWindow) {
  const References ref = HeadlessReferences();
  test::ScratchPackage p;
  const auto q = Start(p, {"--display=window", "--no-sound", "--fullscreen"});
  const Window w = WaitForWindow(*q);
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(WaitForGeometry(x(), w, 1366, 768, *q, true)) << "not full screen";
  ASSERT_TRUE(WaitForFirstLetter(x(), w, *q));
  x().Key(w, XK_space);
  // The menu 1024 x 768 in the middle of the screen, black on either side.
  ASSERT_EQ(window::PictureRect(1366, 768), (window::Rect{171, 0, 1024, 768}));
  EXPECT_TRUE(
      WaitForPicture(x(), w, ref.menu, seconds(60), *q, "desktop-fullscreen-menu.png", MenuCursor))
      << "the menu never filled the screen's height";
  x().Key(w, XK_Return, XK_Alt_L);
  EXPECT_TRUE(WaitForGeometry(x(), w, 640, 480, *q, false)) << "not back in a window";
  EXPECT_TRUE(q->Running()) << q->Describe();
  // Maximised, the window is as high as the screen less the window's title
  // bar, and the picture as high as the window.
  x().Maximize(w);
  Geometry g;
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        g = x().GeometryOf(w);
        return g.h > 600;
      },
      seconds(30), "the window to be maximised",
      Describing([&] { return "it is " + std::to_string(g.w) + " x " + std::to_string(g.h); })));
  const window::Rect area = window::PictureRect(g.w, g.h);
  EXPECT_EQ(area.h, g.h);
  // The window moved under the pointer: the pointer back onto the block.
  EXPECT_TRUE(PointAtMenuCursorUntilShown(x(), w, ref.menu, *q, "desktop-maximised-menu.png"))
      << "the menu never filled the maximised window";
  EXPECT_TRUE(Xdotool({"windowclose", std::to_string(w)}));
  EXPECT_TRUE(EndsWith(x(), w, *q, 5, seconds(60)));
}

// --scale=3 on a 1920 x 1080 desktop with a window manager: 1920 x 1440
// does not fit, and the window opens at the largest scale that does, with
// its title bar on the screen, and says so once the window is gone.
TEST(FullHdDesktop, AScaleThatDoesNotFitIsLoweredAndTheWindowStartsInside) {
  XServer server(1920, 1080, true);
  ASSERT_FALSE(server.display().empty()) << server.error();
  XSession x(server.display().c_str());
  ASSERT_TRUE(x.ok());
  test::ScratchPackage p;
  const auto q = StartQuillon(
      p, {.args = {"--display=window", "--no-sound", "--scale=3"}, .display = server.display()});
  const Window w = e2e::WaitForWindow(x, *q);
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(WaitForGeometry(x, w, 1280, 960, *q));
  const Geometry g = x.GeometryOf(w);
  // Inside, with room above it for the window manager's title bar.
  EXPECT_GT(g.y, 0);
  EXPECT_GE(g.x, 0);
  EXPECT_LE(g.x + g.w, 1920);
  EXPECT_LE(g.y + g.h, 1080);
  x.RequestClose(w);
  EXPECT_TRUE(EndsWith(x, w, *q, 0, seconds(30)));
  EXPECT_EQ(q->err(),
            "quillon: --scale=3 does not fit the desktop (1920 x 1080); the window opens at "
            "--scale=2\n");
}

// F11 switches as Alt+Enter does, and neither reaches the program: the
// title goes on to its end instead of being cut short as by a key.
TEST_F(DesktopTest, F11DuringTheTitleSwitchesFullScreenWithoutCuttingTheTitleShort) {
  const References ref = HeadlessReferences();
  test::ScratchPackage p;
  const auto q = Start(p, {"--display=window", "--no-sound"});
  const Window w = WaitForWindow(*q);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(WaitForFirstLetter(x(), w, *q));
  x().Key(w, XK_F11);
  EXPECT_TRUE(WaitForGeometry(x(), w, 1366, 768, *q, true)) << "F11 gave no full screen";
  EXPECT_TRUE(WaitForPicture(x(), w, ref.title, seconds(90), *q, "desktop-fullscreen-title.png"))
      << "the finished title never showed";
  x().Key(w, XK_F11);
  EXPECT_TRUE(WaitForGeometry(x(), w, 640, 480, *q, false));
  x().RequestClose(w);
  EXPECT_TRUE(EndsWith(x(), w, *q, 0, seconds(30)));
}

// The menu puts the mouse on row 6, column 22: the user's pointer goes
// there, onto the block.
TEST_F(DesktopTest, PointerIsBroughtWhereTheProgramPutsTheMouse) {
  const References ref = HeadlessReferences();
  test::ScratchPackage p;
  const auto q = Start(p, {"--display=window", "--no-sound"});
  const Window w = WaitForWindow(*q);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(WaitForFirstLetter(x(), w, *q));
  x().Key(w, XK_space);
  ASSERT_TRUE(WaitForPicture(x(), w, ref.menu, seconds(60), *q, "", MenuCursor));
  const Geometry g = x().GeometryOf(w);
  const window::Rect area = window::PictureRect(g.w, g.h);
  const auto [px, py] = x().Pointer();
  EXPECT_GE(px, g.x + area.x + 21 * 8 * area.w / 640);
  EXPECT_LT(px, g.x + area.x + 22 * 8 * area.w / 640);
  EXPECT_GE(py, g.y + area.y + 5 * 16 * area.h / 400);
  EXPECT_LT(py, g.y + area.y + 6 * 16 * area.h / 400);
  x().RequestClose(w);
  EXPECT_TRUE(EndsWith(x(), w, *q, 0, seconds(30)));
}

// With another window in front, a real click on item 3 brings the
// program's window forward and chooses nothing; a click on item 6 next ends
// the program without starting a module.
TEST_F(DesktopTest, FocusingClickChoosesNoItem) {
  const References ref = HeadlessReferences();
  test::ScratchPackage p;
  const auto q = Start(p, {"--display=window", "--no-sound"});
  const Window w = WaitForWindow(*q);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(WaitForFirstLetter(x(), w, *q));
  x().Key(w, XK_space);
  ASSERT_TRUE(WaitForPicture(x(), w, ref.menu, seconds(60), *q, "", MenuCursor));
  const Window other = x().OpenOther("Other");
  ASSERT_TRUE(Xdotool({"windowactivate", "--sync", std::to_string(other)}));
  const Geometry g = x().GeometryOf(w);
  const window::Rect area = window::PictureRect(g.w, g.h);
  // Items 3 and 6 are on rows 12 and 15; columns 31 to 59 count.
  const auto item = [&](int row) {
    return std::vector<std::string>{
        "mousemove",
        "--sync",
        std::to_string(g.x + area.x + (44 * 8 + 4) * area.w / 640),
        std::to_string(g.y + area.y + ((row - 1) * 16 + 8) * area.h / 400),
        "click",
        "1"};
  };
  ASSERT_TRUE(Xdotool(item(12)));
  // The program read that click on its own before the next: its window has
  // the focus and the driver's cursor stands under the pointer.
  ASSERT_TRUE(test::WaitUntil([&] { return x().ActiveWindow() == w; }, seconds(30),
                              "the click to give the window the focus"))
      << q->Describe();
  EXPECT_TRUE(WaitForPicture(x(), w, ref.menu, seconds(30), *q, "", UnderPointer(x(), w, area)))
      << "the driver's cursor did not follow the pointer onto item 3";
  ASSERT_TRUE(Xdotool(item(15)));
  EXPECT_TRUE(EndsWith(x(), w, *q, 0, seconds(60)));
  EXPECT_EQ(q->out().find("module started"), std::string::npos) << q->out();
}

// A module that cannot start after the window was handed over: the error
// screen comes in the same window, at the same place and size, full screen
// if it was.
class DesktopFailedStart : public DesktopTest, public testing::WithParamInterface<bool> {};

TEST_P(DesktopFailedStart, FailedModuleStartLeavesTheWindowAsItWas) {
  const bool full = GetParam();
  const FailedStart ref = FailedStartReferences();
  ASSERT_EQ(ref.error.width, 640);
  test::ScratchPackage p;
  BreakOrbanth(p);
  std::vector<std::string> args = {"--display=window", "--no-sound", "--no-mouse"};
  if (full) args.push_back("--fullscreen");
  const auto q = Start(p, args);
  const Window w = WaitForWindow(*q);
  ASSERT_NE(w, 0u);
  if (full) {
    ASSERT_TRUE(WaitForGeometry(x(), w, 1366, 768, *q, true));
    ASSERT_TRUE(WaitForFirstLetter(x(), w, *q));
  } else {
    // Once the window is mapped, managed and drawn; asked again while it
    // has not taken, since a request that crosses the window manager's own
    // placing of a new window is lost on a busy machine.
    ASSERT_TRUE(WaitForFirstLetter(x(), w, *q));
    auto asked = std::chrono::steady_clock::now() - seconds(10);
    ASSERT_TRUE(test::WaitUntil(
        [&] {
          const Geometry g = x().GeometryOf(w);
          if (g.w == 900 && g.h == 650) return true;
          if (std::chrono::steady_clock::now() - asked > seconds(3)) {
            x().MoveResize(w, 100, 60, 900, 650);
            asked = std::chrono::steady_clock::now();
          }
          return false;
        },
        seconds(60), "the window to be 900 x 650"))
        << q->Describe();
  }
  x().Key(w, XK_space);
  ASSERT_TRUE(WaitForPicture(x(), w, ref.menu, seconds(60), *q));
  const Geometry before = x().GeometryOf(w);
  x().Key(w, XK_3);
  EXPECT_TRUE(WaitForPicture(x(), w, ref.error, seconds(60), *q)) << "no error screen";
  const Geometry after = x().GeometryOf(w);
  EXPECT_EQ(x().Find("Quillon"), std::optional<Window>(w)) << "another window";
  EXPECT_EQ(std::tie(after.x, after.y, after.w, after.h),
            std::tie(before.x, before.y, before.w, before.h));
  EXPECT_EQ(x().FullScreen(w), full);
  x().RequestClose(w);
  EXPECT_TRUE(EndsWith(x(), w, *q, 0, seconds(30)));
}

INSTANTIATE_TEST_SUITE_P(Windows, DesktopFailedStart, testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "FullScreen" : "MovedAndResized");
                         });

// The window destroyed by another client: one line that says so, and
// status 5.
TEST_F(DesktopTest, DestroyedWindowEndsWithStatusFive) {
  test::ScratchPackage p;
  const auto q = Start(p, {"--display=window", "--no-sound"});
  const Window w = WaitForWindow(*q);
  ASSERT_NE(w, 0u);
  // Destroyed once the program draws in it.
  ASSERT_TRUE(WaitForFirstLetter(x(), w, *q));
  ASSERT_TRUE(Xdotool({"windowclose", std::to_string(w)}));
  EXPECT_TRUE(EndsWith(x(), w, *q, 5, seconds(60)));
  EXPECT_EQ(q->err(), "quillon: the window was destroyed from outside\n");
}

// The X server gone: one line that says so, and status 5.
TEST(LostDisplay, TheServerKilledEndsWithStatusFive) {
  XServer own(800, 600, false);
  ASSERT_FALSE(own.display().empty()) << own.error();
  test::ScratchPackage p;
  const auto q =
      StartQuillon(p, {.args = {"--display=window", "--no-sound"}, .display = own.display()});
  {
    // Closed before the server goes, which Xlib would not survive.
    XSession x2(own.display().c_str());
    ASSERT_TRUE(x2.ok());
    const Window w = WaitForWindow(x2, *q);
    ASSERT_NE(w, 0u);
    // The program draws in its window before the server goes.
    ASSERT_TRUE(WaitForFirstLetter(x2, w, *q));
  }
  own.Kill();
  EXPECT_EQ(q->WaitForExit(seconds(60)).Status(), 5) << q->Describe();
  EXPECT_EQ(q->err(), "quillon: the connection to the display was lost\n");
}

}  // namespace
}  // namespace quillon::e2e
