// The real program in a real window on an X server (Xvfb): its screenshots
// equal the headless front end's pictures of the same screens scaled as the
// window scales them, a click on a menu row chooses that item, and the
// window's close button ends the program cleanly. On a laptop-sized screen
// with a window manager (openbox): full screen, the icon, the pointer, the
// focusing click, a failed module start, and the window or the display
// going away.
#include <X11/keysym.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../frontends/png_decoder.hpp"
#include "../frontends/scaled_picture.hpp"
#include "frontends/common/picture.hpp"
#include "frontends/common/png.hpp"
#include "frontends/window/picture_scale.hpp"
#include "x_session.hpp"

namespace quillon::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A fresh copy of the demo package.
class Package {
 public:
  Package() {
    std::string tmpl = (fs::temp_directory_path() / "quillon-window-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    fs::copy(fs::path(QUILLON_SOURCE_DIR) / "demo", dir_, fs::copy_options::recursive);
  }
  ~Package() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  fs::path dir_;
};

// quillon started in a package directory, stdout and stderr to files there.
class Quillon {
 public:
  // display: the X display to use rather than DISPLAY's.
  Quillon(const Package& package, const std::vector<std::string>& args,
          const std::string& display = "", const std::string& binary = QUILLON_BINARY)
      : package_(package) {
    pid_ = fork();
    if (pid_ == 0) {
      if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
      if (chdir(package.dir().c_str()) != 0) _exit(120);
      const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in = open("/dev/null", O_RDONLY);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      // SDL's system libraries leak a little at exit in code SDL has
      // unloaded by then, where no suppression can name it; the sanitizers
      // still check every access.
      const char* asan = std::getenv("ASAN_OPTIONS");
      const std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
      setenv("ASAN_OPTIONS", options.c_str(), 1);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(binary.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
  }
  ~Quillon() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status once the process has ended within the time, else nullopt.
  std::optional<int> WaitExit(Clock::duration limit) {
    const auto end = Clock::now() + limit;
    while (!status_ && Clock::now() < end) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        killed_ = WIFSIGNALED(st);
      } else {
        std::this_thread::sleep_for(milliseconds(20));
      }
    }
    return status_;
  }
  bool running() {
    if (status_) return false;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      killed_ = WIFSIGNALED(st);
      return false;
    }
    return true;
  }
  void Signal(int sig) { kill(pid_, sig); }
  // Whether the process ended by a signal rather than by exiting.
  bool killed() const { return killed_; }
  std::string Stdout() const { return package_.Read("stdout.txt"); }
  std::string Stderr() const { return package_.Read("stderr.txt"); }

 private:
  const Package& package_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  bool killed_ = false;
};

frontends::Image ReadPng(const fs::path& png) {
  const fs::path rgb = png.string() + ".rgb";
  const std::string cmd = std::string("python3 ") + QUILLON_SOURCE_DIR +
                          "/tests/tools/png_to_rgb.py " + png.string() + " " + rgb.string();
  std::FILE* p = popen(cmd.c_str(), "r");
  frontends::Image img;
  if (p == nullptr) return img;
  char buf[128] = {};
  const bool read = std::fgets(buf, sizeof buf, p) != nullptr;
  pclose(p);
  if (!read || std::sscanf(buf, "ok %d %d", &img.width, &img.height) != 2)
    return frontends::Image{};
  std::ifstream in(rgb, std::ios::binary);
  img.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

// What the window shows for a picture: black, and the picture scaled into
// its area.
frontends::Image InWindow(const frontends::Image& picture, int w, int h,
                          window::Scaling scaling = window::Scaling::kFit) {
  const window::Rect area = window::PictureRect(w, h, scaling);
  const frontends::Image scaled = window::ScaleImage(picture, area.w, area.h);
  frontends::Image out;
  out.width = w;
  out.height = h;
  out.rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
  for (int y = 0; y < area.h; ++y)
    std::copy_n(&scaled.rgb[static_cast<std::size_t>(y) * area.w * 3], area.w * 3,
                &out.rgb[(static_cast<std::size_t>(area.y + y) * w + area.x) * 3]);
  return out;
}

Window WaitForWindowOn(XSession& x, Quillon& q) {
  const auto end = Clock::now() + seconds(20);
  while (Clock::now() < end && q.running()) {
    if (const auto w = x.Find("Quillon")) return *w;
    std::this_thread::sleep_for(milliseconds(20));
  }
  ADD_FAILURE() << "no window; stderr: " << q.Stderr();
  return 0;
}

// Takes screenshots until one equals want; saves it as save (if set and
// QUILLON_SCREENSHOT_DIR is) and returns true then.
bool WaitForPictureOn(XSession& x, Window w, const frontends::Image& picture, Clock::duration limit,
                      const std::string& save,
                      const std::function<void(frontends::Image&)>& adjust = {},
                      window::Scaling scaling = window::Scaling::kFit) {
  const auto end = Clock::now() + limit;
  frontends::Image want_picture = picture;
  if (adjust) adjust(want_picture);
  while (Clock::now() < end) {
    const frontends::Image shot = x.Grab(w);
    if (shot.width > 0 &&
        shot.rgb == InWindow(want_picture, shot.width, shot.height, scaling).rgb) {
      if (const char* dir = std::getenv("QUILLON_SCREENSHOT_DIR"); dir && !save.empty())
        frontends::WritePng(shot, (fs::path(dir) / save).string());
      return true;
    }
    std::this_thread::sleep_for(milliseconds(40));
  }
  return false;
}

// Waits until the window has that size (and, when full is set, that full
// screen state); true then.
bool WaitForGeometry(XSession& x, Window w, int width, int height,
                     std::optional<bool> full = std::nullopt) {
  const auto end = Clock::now() + seconds(10);
  while (Clock::now() < end) {
    const Geometry g = x.GeometryOf(w);
    if (g.w == width && g.h == height && (!full || x.FullScreen(w) == *full)) return true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return false;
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

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!x_.ok()) {
      // Without a display the test cannot run; with one (or in CI, where
      // every test must run) a refused connection is a failure.
      const char* display = std::getenv("DISPLAY");
      if (display == nullptr && std::getenv("CI") == nullptr) {
        GTEST_SKIP() << "no X display (run under xvfb-run)";
      }
      FAIL() << "cannot connect to the X display " << (display ? display : "(none set)");
    }
    // The pointer away from where the window opens, so that only the
    // program places the driver's cursor.
    x_.MovePointer(0, 0);
  }

  Window WaitForWindow(Quillon& q) { return WaitForWindowOn(x_, q); }
  bool WaitForPicture(Window w, const frontends::Image& picture, Clock::duration limit,
                      const std::string& save,
                      const std::function<void(frontends::Image&)>& adjust = {},
                      window::Scaling scaling = window::Scaling::kFit) {
    return WaitForPictureOn(x_, w, picture, limit, save, adjust, scaling);
  }

  XSession x_;
};

// The headless pictures of the finished title (inside the final 2-second
// pause) and of the menu.
struct References {
  frontends::Image title, menu;
};

References HeadlessReferences() {
  Package p;
  std::ofstream(p.dir() / "script.txt") << "@20 snapshot title.png\n";
  Quillon q(p, {"--display=headless", "--script=script.txt", "--snapshot=menu.png"});
  const std::optional<int> status = q.WaitExit(seconds(60));
  EXPECT_EQ(status, 3) << q.Stderr();  // the script ended at the menu
  return References{ReadPng(p.dir() / "title.png"), ReadPng(p.dir() / "menu.png")};
}

TEST_F(WindowTest, ScreenshotsOfTitleAndMenuEqualTheHeadlessPictures) {
  const References ref = HeadlessReferences();
  ASSERT_EQ(ref.title.width, 640);
  ASSERT_EQ(ref.menu.width, 640);
  ASSERT_NE(ref.title.rgb, ref.menu.rgb);

  Package p;
  Quillon q(p, {"--display=window", "--no-sound"});
  const Window w = WaitForWindow(q);
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(WaitForPicture(w, ref.title, seconds(40), "window-title.png"))
      << "the finished title never showed";
  // In the menu the driver's cursor shows where the menu puts it, row 6,
  // column 22; the text cursor blinks, so a screenshot in its dark phase
  // equals the headless picture.
  EXPECT_TRUE(WaitForPicture(w, ref.menu, seconds(10), "window-menu.png",
                             [](frontends::Image& img) { InvertCell(img, 5, 21); }))
      << "the menu never showed";
  x_.RequestClose(w);
  EXPECT_EQ(q.WaitExit(seconds(10)), 0);
}

TEST_F(WindowTest, ClickOnItemThreeChoosesIt) {
  Package p;
  Quillon q(p, {"--display=window", "--no-sound"});
  const Window w = WaitForWindow(q);
  ASSERT_NE(w, 0u);
  // A key while the first line is typed cuts the title short.
  std::this_thread::sleep_for(milliseconds(1500));
  x_.Key(w, XK_space);

  const References ref = HeadlessReferences();
  ASSERT_TRUE(WaitForPicture(w, ref.menu, seconds(30), "", [](frontends::Image& img) {
    InvertCell(img, 5, 21);
  })) << "the menu never showed";
  const Geometry g = x_.GeometryOf(w);
  const window::Rect area = window::PictureRect(g.w, g.h);
  // Item 3 is on row 12; columns 31 to 59 count.
  const int cx = area.x + (44 * 8 + 4) * area.w / 640;
  const int cy = area.y + (11 * 16 + 8) * area.h / 400;
  x_.Click(w, cx, cy, 1);
  const std::optional<int> status = q.WaitExit(seconds(20));
  EXPECT_EQ(status, 0) << q.Stderr();
  EXPECT_NE(q.Stdout().find("Orbanth Guides module started"), std::string::npos)
      << "stdout: " << q.Stdout() << "\nstderr: " << q.Stderr();
  EXPECT_FALSE(x_.Find("Quillon")) << "the window outlived the program";
}

TEST_F(WindowTest, InterruptTerminateAndHangUpCloseTheWindowAndEndTheProgram) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    Package p;
    Quillon q(p, {"--display=window", "--no-sound"});
    const Window w = WaitForWindow(q);
    ASSERT_NE(w, 0u);
    q.Signal(sig);
    EXPECT_EQ(q.WaitExit(seconds(20)), 128 + sig) << q.Stderr();
    // The program exited with that status, rather than dying of the signal.
    EXPECT_FALSE(q.killed());
    EXPECT_FALSE(x_.Find("Quillon")) << "the window outlived the program";
  }
}

TEST_F(WindowTest, ResizedAndFullScreenWindowsKeepTheScaledPicture) {
  const References ref = HeadlessReferences();
  ASSERT_EQ(ref.menu.width, 640);
  Package p;
  Quillon q(p, {"--display=window", "--no-sound"});
  const Window w = WaitForWindow(q);
  ASSERT_NE(w, 0u);
  std::this_thread::sleep_for(milliseconds(1500));
  x_.Key(w, XK_space);  // the title cut short
  const auto menu = [](frontends::Image& img) { InvertCell(img, 5, 21); };
  ASSERT_TRUE(WaitForPicture(w, ref.menu, seconds(30), "", menu));

  // The menu brought the pointer onto the driver's cursor. Resized, the
  // window shows another part of the picture under the pointer, and the
  // cursor is there: on the cell under the middle of the pointer's pixel.
  const auto under_pointer = [&](int width, int height) {
    return UnderPointer(x_, w, window::PictureRect(width, height));
  };
  // Wider than 4:3: the picture 500 lines high in the middle, black on
  // either side.
  x_.Resize(w, 900, 500);
  EXPECT_TRUE(WaitForPicture(w, ref.menu, seconds(5), "", under_pointer(900, 500)))
      << "not redrawn at 900 x 500";
  EXPECT_EQ(x_.GeometryOf(w).w, 900);
  // Smaller than 640 x 480: the largest 4:3 area.
  x_.Resize(w, 500, 420);
  EXPECT_TRUE(WaitForPicture(w, ref.menu, seconds(5), "", under_pointer(500, 420)))
      << "not redrawn at 500 x 420";

  // Alt+Enter asks the window manager for the whole screen; the test plays
  // the window manager and gives it the 1600 x 1200 of its X server. A
  // second Alt+Enter asks to leave full screen.
  x_.WatchRoot();
  x_.Key(w, XK_Return, XK_Alt_L);
  EXPECT_EQ(x_.NextFullScreenRequest(w, 5000), std::optional<bool>(true));
  x_.MoveResize(w, 0, 0, 1600, 1200);
  // The window now lies under the pointer, and the driver's cursor follows
  // it: onto the cell where the menu put it (row 6, column 22), through the
  // window's scaling. (SDL puts the pointer back where it was in the window
  // once full screen is done, at a time of its own: the pointer is moved
  // again, as a user would, until the cursor is there.)
  const window::Rect area = window::PictureRect(1600, 1200);
  bool redrawn = false;
  for (int i = 0; i < 10 && !redrawn; ++i) {
    x_.MovePointer(area.x + (21 * 8 + 4) * area.w / 640, area.y + (5 * 16 + 8) * area.h / 400);
    redrawn = WaitForPicture(w, ref.menu, milliseconds(500), "", menu);
  }
  EXPECT_TRUE(redrawn) << "not redrawn full screen";
  x_.Key(w, XK_Return, XK_Alt_L);
  EXPECT_EQ(x_.NextFullScreenRequest(w, 5000), std::optional<bool>(false));
  // Alt+Enter took no key of the menu: the program is still there.
  EXPECT_TRUE(q.running());
}

TEST_F(WindowTest, CloseButtonEndsTheProgramCleanly) {
  Package p;
  Quillon q(p, {"--display=window", "--no-sound"});
  const Window w = WaitForWindow(q);
  ASSERT_NE(w, 0u);
  // Closed in the middle of the title, during a pause.
  std::this_thread::sleep_for(milliseconds(800));
  x_.RequestClose(w);
  EXPECT_EQ(q.WaitExit(seconds(10)), 0);
  EXPECT_EQ(q.Stderr(), "");
  EXPECT_FALSE(x_.Find("Quillon"));
}

// The window comes from a plugin beside the program; a program copied away
// from it says why it cannot open one.
TEST_F(WindowTest, WithoutItsPluginTheProgramSaysWhyItOpensNoWindow) {
  Package p;
  const fs::path alone = p.dir() / "quillon-alone";
  fs::copy_file(QUILLON_BINARY, alone);
  Quillon q(p, {"--display=window", "--no-sound"}, "", alone.string());
  EXPECT_EQ(q.WaitExit(seconds(20)), 2);
  EXPECT_NE(
      q.Stderr().find("cannot open a window: libquillon_sdl.so is neither in " + p.dir().string()),
      std::string::npos)
      << q.Stderr();
  EXPECT_FALSE(x_.Find("Quillon"));
}

// The first window's size: the largest multiple of 640 x 480 up to 3 that
// fits the screen (two on this one), or N times with --scale=N; with
// --scaling=integer a window between multiples keeps 640 x 480 times a
// whole number.
TEST_F(WindowTest, ScaleSetsTheFirstSizeAndIntegerScalingKeepsWholeMultiples) {
  const References ref = HeadlessReferences();
  const auto menu = [](frontends::Image& img) { InvertCell(img, 5, 21); };
  struct Case {
    std::vector<std::string> args;
    int w, h;
  };
  const Case cases[] = {
      {{}, 1280, 960},
      {{"--scale=1"}, 640, 480},
      {{"--scale=1", "--scaling=integer"}, 640, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.args.size() << " options, " << c.w << "x" << c.h);
    Package p;
    std::vector<std::string> args = {"--display=window", "--no-sound"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Quillon q(p, args);
    const Window w = WaitForWindow(q);
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(WaitForGeometry(x_, w, c.w, c.h))
        << x_.GeometryOf(w).w << "x" << x_.GeometryOf(w).h;
    if (c.args.size() == 2) {
      std::this_thread::sleep_for(milliseconds(1500));
      x_.Key(w, XK_space);
      ASSERT_TRUE(WaitForPicture(w, ref.menu, seconds(30), "", menu));
      x_.Resize(w, 1000, 700);
      // The pointer onto the cell the menu put the cursor on, in the
      // picture's new place.
      const Geometry g = x_.GeometryOf(w);
      const window::Rect area = window::PictureRect(1000, 700, window::Scaling::kInteger);
      bool shown = false;
      for (int i = 0; i < 10 && !shown; ++i) {
        x_.MovePointer(g.x + area.x + (21 * 8 + 4) * area.w / 640 + i % 2,
                       g.y + area.y + (5 * 16 + 8) * area.h / 400);
        shown = WaitForPicture(w, ref.menu, milliseconds(500), "window-integer.png", menu,
                               window::Scaling::kInteger);
      }
      EXPECT_TRUE(shown) << "not 640 x 480 in a 1000 x 700 window; stderr: " << q.Stderr();
    }
    x_.RequestClose(w);
    EXPECT_EQ(q.WaitExit(seconds(10)), 0);
  }
}

// The pictures of a run without a mouse driver whose module "Orbanth
// Guides" cannot start (its interpreter is missing): the menu, and the
// error screen that item 3 gives.
struct FailedStart {
  frontends::Image menu, error;
};

void BreakOrbanth(const Package& p) {
  std::ofstream(p.dir() / "orbanth.mod") << "#!/nonexistent/interpreter\n";
}

FailedStart FailedStartReferences() {
  Package p;
  BreakOrbanth(p);
  std::ofstream(p.dir() / "script.txt") << "@1.5 key SPACE\n+5 snapshot menu.png\nkey 3\n"
                                           "+3 snapshot error.png\n";
  Quillon q(p, {"--display=headless", "--no-mouse", "--script=script.txt"});
  EXPECT_EQ(q.WaitExit(seconds(60)), 3) << q.Stderr();
  return FailedStart{ReadPng(p.dir() / "menu.png"), ReadPng(p.dir() / "error.png")};
}

// A 1366 x 768 screen, as on many laptops, with a window manager.
class DesktopTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new XServer(1366, 768, true); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    x_.emplace(server_->display().c_str());
    ASSERT_TRUE(x_->ok());
    // Away from where the window opens.
    x_->MovePointer(5, 5);
  }
  const std::string& display() const { return server_->display(); }
  XSession& x() { return *x_; }
  // xdotool on this display; true when it succeeded.
  bool Xdotool(const std::string& args) {
    const std::string cmd = "DISPLAY=" + display() + " xdotool " + args;
    return std::system(cmd.c_str()) == 0;
  }

  static XServer* server_;
  std::optional<XSession> x_;
};
XServer* DesktopTest::server_ = nullptr;

TEST_F(DesktopTest, FullScreenShowsA4To3Picture768LinesHighAndAltEnterGoesBackToAWindow) {
  const References ref = HeadlessReferences();
  Package p;
  Quillon q(p, {"--display=window", "--no-sound", "--fullscreen"}, display());
  const Window w = WaitForWindowOn(x(), q);
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(WaitForGeometry(x(), w, 1366, 768, true)) << "not full screen";
  std::this_thread::sleep_for(milliseconds(1500));
  x().Key(w, XK_space);
  // The menu 1024 x 768 in the middle of the screen, black on either side.
  ASSERT_EQ(window::PictureRect(1366, 768), (window::Rect{171, 0, 1024, 768}));
  EXPECT_TRUE(WaitForPictureOn(x(), w, ref.menu, seconds(30), "desktop-fullscreen-menu.png",
                               [](frontends::Image& img) { InvertCell(img, 5, 21); }))
      << "the menu never filled the screen's height";
  x().Key(w, XK_Return, XK_Alt_L);
  EXPECT_TRUE(WaitForGeometry(x(), w, 640, 480, false)) << "not back in a window";
  EXPECT_TRUE(q.running());
  // Maximised, the window is as high as the screen less the window's title
  // bar, and the picture as high as the window.
  x().Maximize(w);
  Geometry g;
  for (const auto end = Clock::now() + seconds(10); Clock::now() < end;) {
    g = x().GeometryOf(w);
    if (g.h > 600) break;
    std::this_thread::sleep_for(milliseconds(20));
  }
  ASSERT_GT(g.h, 600) << "not maximised";
  const window::Rect area = window::PictureRect(g.w, g.h);
  EXPECT_EQ(area.h, g.h);
  // The window moved under the pointer: the pointer back onto the block.
  bool shown = false;
  for (int i = 0; i < 10 && !shown; ++i) {
    x().MovePointer(g.x + area.x + (21 * 8 + 4) * area.w / 640,
                    g.y + area.y + (5 * 16 + 8) * area.h / 400);
    shown = WaitForPictureOn(x(), w, ref.menu, milliseconds(500), "desktop-maximised-menu.png",
                             [](frontends::Image& img) { InvertCell(img, 5, 21); });
  }
  EXPECT_TRUE(shown) << "the menu never filled the maximised window";
  Xdotool("windowclose " + std::to_string(w));
  EXPECT_EQ(q.WaitExit(seconds(20)), 5);
}

// F11 switches as Alt+Enter does, and neither reaches the program: the
// title goes on to its end instead of being cut short as by a key.
TEST_F(DesktopTest, F11DuringTheTitleSwitchesFullScreenWithoutCuttingTheTitleShort) {
  const References ref = HeadlessReferences();
  Package p;
  Quillon q(p, {"--display=window", "--no-sound"}, display());
  const Window w = WaitForWindowOn(x(), q);
  ASSERT_NE(w, 0u);
  std::this_thread::sleep_for(milliseconds(1500));
  x().Key(w, XK_F11);
  EXPECT_TRUE(WaitForGeometry(x(), w, 1366, 768, true)) << "F11 gave no full screen";
  EXPECT_TRUE(WaitForPictureOn(x(), w, ref.title, seconds(40), "desktop-fullscreen-title.png"))
      << "the finished title never showed";
  x().Key(w, XK_F11);
  EXPECT_TRUE(WaitForGeometry(x(), w, 640, 480, false));
  x().RequestClose(w);
  EXPECT_EQ(q.WaitExit(seconds(10)), 0);
}

TEST_F(DesktopTest, WindowCarriesTheProjectIcon) {
  std::ifstream in(fs::path(QUILLON_SOURCE_DIR) / "packaging/icons/48x48/quillon.png",
                   std::ios::binary);
  const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
  frontends::RgbaImage icon;
  std::string error;
  ASSERT_TRUE(frontends::DecodePng(png, icon, error)) << error;

  Package p;
  Quillon q(p, {"--display=window", "--no-sound"}, display());
  const Window w = WaitForWindowOn(x(), q);
  ASSERT_NE(w, 0u);
  const std::vector<unsigned long> prop = x().Icon(w);
  ASSERT_EQ(prop.size(), 2u + 48 * 48) << "no _NET_WM_ICON of 48 x 48";
  EXPECT_EQ(prop[0], 48u);
  EXPECT_EQ(prop[1], 48u);
  int differing = 0;
  for (int i = 0; i < 48 * 48; ++i) {
    const std::uint8_t* px = &icon.rgba[static_cast<std::size_t>(i) * 4];
    const unsigned long argb = static_cast<unsigned long>(px[3]) << 24 |
                               static_cast<unsigned long>(px[0]) << 16 | px[1] << 8 | px[2];
    if ((prop[2 + i] & 0xFFFFFFFFu) != argb) ++differing;
  }
  EXPECT_EQ(differing, 0);
  x().RequestClose(w);
  EXPECT_EQ(q.WaitExit(seconds(10)), 0);
}

// The menu puts the mouse on row 6, column 22: the user's pointer goes
// there, onto the block.
TEST_F(DesktopTest, PointerIsBroughtWhereTheProgramPutsTheMouse) {
  const References ref = HeadlessReferences();
  Package p;
  Quillon q(p, {"--display=window", "--no-sound"}, display());
  const Window w = WaitForWindowOn(x(), q);
  ASSERT_NE(w, 0u);
  std::this_thread::sleep_for(milliseconds(1500));
  x().Key(w, XK_space);
  ASSERT_TRUE(WaitForPictureOn(x(), w, ref.menu, seconds(30), "",
                               [](frontends::Image& img) { InvertCell(img, 5, 21); }));
  const Geometry g = x().GeometryOf(w);
  const window::Rect area = window::PictureRect(g.w, g.h);
  const auto [px, py] = x().Pointer();
  EXPECT_GE(px, g.x + area.x + 21 * 8 * area.w / 640);
  EXPECT_LT(px, g.x + area.x + 22 * 8 * area.w / 640);
  EXPECT_GE(py, g.y + area.y + 5 * 16 * area.h / 400);
  EXPECT_LT(py, g.y + area.y + 6 * 16 * area.h / 400);
  x().RequestClose(w);
  EXPECT_EQ(q.WaitExit(seconds(10)), 0);
}

// With another window in front, a real click on item 3 brings the
// program's window forward and chooses nothing; a click on item 6 next ends
// the program without starting a module.
TEST_F(DesktopTest, FocusingClickChoosesNoItem) {
  const References ref = HeadlessReferences();
  Package p;
  Quillon q(p, {"--display=window", "--no-sound"}, display());
  const Window w = WaitForWindowOn(x(), q);
  ASSERT_NE(w, 0u);
  std::this_thread::sleep_for(milliseconds(1500));
  x().Key(w, XK_space);
  ASSERT_TRUE(WaitForPictureOn(x(), w, ref.menu, seconds(30), "",
                               [](frontends::Image& img) { InvertCell(img, 5, 21); }));
  const Window other = x().OpenOther("Other");
  ASSERT_TRUE(Xdotool("windowactivate --sync " + std::to_string(other)));
  const Geometry g = x().GeometryOf(w);
  const window::Rect area = window::PictureRect(g.w, g.h);
  // Items 3 and 6 are on rows 12 and 15; columns 31 to 59 count.
  const auto item = [&](int row) {
    return std::to_string(g.x + area.x + (44 * 8 + 4) * area.w / 640) + " " +
           std::to_string(g.y + area.y + ((row - 1) * 16 + 8) * area.h / 400);
  };
  // At a user's pace, so that the program reads each click on its own.
  ASSERT_TRUE(Xdotool("mousemove --sync " + item(12) + " click 1 sleep 0.7 mousemove --sync " +
                      item(15) + " click 1"));
  EXPECT_EQ(q.WaitExit(seconds(20)), 0) << q.Stderr();
  EXPECT_EQ(q.Stdout().find("module started"), std::string::npos) << q.Stdout();
}

// A module that cannot start after the window was handed over: the error
// screen comes in the same window, at the same place and size, full screen
// if it was.
TEST_F(DesktopTest, FailedModuleStartLeavesTheWindowAsItWas) {
  const FailedStart ref = FailedStartReferences();
  ASSERT_EQ(ref.error.width, 640);
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full screen" : "moved and resized");
    Package p;
    BreakOrbanth(p);
    std::vector<std::string> args = {"--display=window", "--no-sound", "--no-mouse"};
    if (full) args.push_back("--fullscreen");
    Quillon q(p, args, display());
    const Window w = WaitForWindowOn(x(), q);
    ASSERT_NE(w, 0u);
    if (full) {
      ASSERT_TRUE(WaitForGeometry(x(), w, 1366, 768, true));
    } else {
      x().MoveResize(w, 100, 60, 900, 650);
      ASSERT_TRUE(WaitForGeometry(x(), w, 900, 650));
    }
    std::this_thread::sleep_for(milliseconds(1500));
    x().Key(w, XK_space);
    ASSERT_TRUE(WaitForPictureOn(x(), w, ref.menu, seconds(30), ""));
    const Geometry before = x().GeometryOf(w);
    x().Key(w, XK_3);
    EXPECT_TRUE(WaitForPictureOn(x(), w, ref.error, seconds(20), "")) << "no error screen";
    const Geometry after = x().GeometryOf(w);
    EXPECT_EQ(x().Find("Quillon"), std::optional<Window>(w)) << "another window";
    EXPECT_EQ(std::tie(after.x, after.y, after.w, after.h),
              std::tie(before.x, before.y, before.w, before.h));
    EXPECT_EQ(x().FullScreen(w), full);
    x().RequestClose(w);
    EXPECT_EQ(q.WaitExit(seconds(10)), 0);
  }
}

// The window destroyed by another client, or the X server gone: one line
// that says so, and status 5.
TEST_F(DesktopTest, DestroyedWindowOrLostDisplayEndsWithStatusFive) {
  {
    SCOPED_TRACE("destroyed");
    Package p;
    Quillon q(p, {"--display=window", "--no-sound"}, display());
    const Window w = WaitForWindowOn(x(), q);
    ASSERT_NE(w, 0u);
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_TRUE(Xdotool("windowclose " + std::to_string(w)));
    EXPECT_EQ(q.WaitExit(seconds(20)), 5);
    EXPECT_EQ(q.Stderr(), "quillon: the window was destroyed from outside\n");
  }
  {
    SCOPED_TRACE("server killed");
    XServer own(800, 600, false);
    ASSERT_FALSE(own.display().empty());
    Package p;
    Quillon q(p, {"--display=window", "--no-sound"}, own.display());
    {
      // Closed before the server goes, which Xlib would not survive.
      XSession x2(own.display().c_str());
      ASSERT_NE(WaitForWindowOn(x2, q), 0u);
    }
    own.Kill();
    EXPECT_EQ(q.WaitExit(seconds(20)), 5);
    EXPECT_EQ(q.Stderr(), "quillon: the connection to the display was lost\n");
  }
}

}  // namespace
}  // namespace quillon::e2e
