// The terminal front end in a real xterm, with xterm's default resources, on
// an X server (Xvfb): Alt+N, typed as a user types it, starts item 1.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "x_session.hpp"
// clang-format off
// After gtest: Xlib's macros (None, Bool) would clash with it.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace quillon::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The demo package, with item 1's module replaced by one that leaves a mark.
class MarkingPackage {
 public:
  MarkingPackage() {
    std::string tmpl = (fs::temp_directory_path() / "quillon-xterm-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    fs::copy(fs::path(QUILLON_SOURCE_DIR) / "demo", dir_, fs::copy_options::recursive);
    const fs::path module = dir_ / "vellomir.mod";
    std::ofstream(module, std::ios::trunc) << "#!/bin/sh\necho started > started.txt\n";
    fs::permissions(module, fs::perms::owner_all);
  }
  ~MarkingPackage() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }
  bool started() const { return fs::exists(dir_ / "started.txt"); }

 private:
  fs::path dir_;
};

TEST(XtermKeys, AltNFromAnXtermWithDefaultResourcesStartsItemOne) {
  XSession x;
  ASSERT_TRUE(x.ok()) << "no X server";
  MarkingPackage package;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(package.dir().c_str()) != 0) _exit(120);
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    execlp("xterm", "xterm", "-T", "quillon-xterm", "-geometry", "80x25", "-e", QUILLON_BINARY,
           "--display=terminal", "--no-sound", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  std::optional<Window> w;
  for (const auto end = Clock::now() + 20s; !w && Clock::now() < end;) {
    w = x.Find("quillon-xterm");
    if (!w) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(w) << "no xterm window";
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XSetInputFocus(d, *w, RevertToParent, CurrentTime);
  // Real key events, Alt held around N. The first one may only cut the
  // title short; once the menu reads keys, one starts item 1.
  const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
  const KeyCode n = XKeysymToKeycode(d, XK_n);
  const auto end = Clock::now() + 40s;
  while (!package.started() && Clock::now() < end) {
    XTestFakeKeyEvent(d, alt, True, 0);
    XTestFakeKeyEvent(d, n, True, 0);
    XTestFakeKeyEvent(d, n, False, 0);
    XTestFakeKeyEvent(d, alt, False, 0);
    XSync(d, False);
    for (int i = 0; i < 10 && !package.started(); ++i) std::this_thread::sleep_for(50ms);
  }
  XCloseDisplay(d);
  EXPECT_TRUE(package.started()) << "item 1 did not start";
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace quillon::e2e
