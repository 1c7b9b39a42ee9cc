// The real program in a real window on an X server (Xvfb): its screenshots
// equal the headless front end's pictures of the same screens scaled as the
// window scales them, a click on a menu row chooses that item, and the
// window's close button ends the program cleanly.
#include <X11/keysym.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include <vector>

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
  Quillon(const Package& package, const std::vector<std::string>& args,
          const std::string& binary = QUILLON_BINARY)
      : package_(package) {
    pid_ = fork();
    if (pid_ == 0) {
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
frontends::Image InWindow(const frontends::Image& picture, int w, int h) {
  const window::Rect area = window::PictureRect(w, h);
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

  Window WaitForWindow(Quillon& q) {
    const auto end = Clock::now() + seconds(20);
    while (Clock::now() < end && q.running()) {
      if (const auto w = x_.Find("Quillon")) return *w;
      std::this_thread::sleep_for(milliseconds(20));
    }
    ADD_FAILURE() << "no window; stderr: " << q.Stderr();
    return 0;
  }

  // Takes screenshots until one equals want; saves it as save (if set and
  // QUILLON_SCREENSHOT_DIR is) and returns true then.
  bool WaitForPicture(Window w, const frontends::Image& picture, Clock::duration limit,
                      const std::string& save,
                      const std::function<void(frontends::Image&)>& adjust = {}) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      const frontends::Image shot = x_.Grab(w);
      frontends::Image want_picture = picture;
      if (adjust) adjust(want_picture);
      if (shot.width > 0 && shot.rgb == InWindow(want_picture, shot.width, shot.height).rgb) {
        if (const char* dir = std::getenv("QUILLON_SCREENSHOT_DIR"); dir && !save.empty())
          frontends::WritePng(shot, (fs::path(dir) / save).string());
        return true;
      }
      std::this_thread::sleep_for(milliseconds(40));
    }
    return false;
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

  // Too small for 640 x 480 times two, and wider than 4:3: the picture at
  // 640 x 480 in the middle, black around it.
  x_.Resize(w, 900, 500);
  EXPECT_TRUE(WaitForPicture(w, ref.menu, seconds(5), "", menu)) << "not redrawn at 900 x 500";
  EXPECT_EQ(x_.GeometryOf(w).w, 900);
  // Smaller than 640 x 480: the largest 4:3 area.
  x_.Resize(w, 500, 420);
  EXPECT_TRUE(WaitForPicture(w, ref.menu, seconds(5), "", menu)) << "not redrawn at 500 x 420";

  // Alt+Enter asks the window manager for the whole screen; the test plays
  // the window manager and gives it the 1600 x 1200 of its X server. A
  // second Alt+Enter asks to leave full screen.
  x_.WatchRoot();
  x_.Key(w, XK_Return, XK_Alt_L);
  EXPECT_EQ(x_.NextFullScreenRequest(w, 5000), std::optional<bool>(true));
  x_.MoveResize(w, 0, 0, 1600, 1200);
  // The window now lies under the pointer, and the driver's cursor follows
  // it: onto the cell where the menu put it (row 6, column 22), through the
  // window's scaling.
  const window::Rect area = window::PictureRect(1600, 1200);
  x_.MovePointer(area.x + (21 * 8 + 4) * area.w / 640, area.y + (5 * 16 + 8) * area.h / 400);
  EXPECT_TRUE(WaitForPicture(w, ref.menu, seconds(5), "", menu)) << "not redrawn full screen";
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
  Quillon q(p, {"--display=window", "--no-sound"}, alone.string());
  EXPECT_EQ(q.WaitExit(seconds(20)), 2);
  EXPECT_NE(
      q.Stderr().find("cannot open a window: libquillon_sdl.so is neither in " + p.dir().string()),
      std::string::npos)
      << q.Stderr();
  EXPECT_FALSE(x_.Find("Quillon"));
}

}  // namespace
}  // namespace quillon::e2e
